/*
 * Fetches the portal's latest posts and the game server's state, and turns both results into JSON
 * for the page. Both commands follow one chain: check the origin, build the URL, make a client,
 * send a GET, check the reply and read it into a record through the declarar_membros overloads. A
 * step that fails ends the chain, and its error is what the caller gets. The news command goes on
 * to reshape the posts into one highlighted item and a list of shorter ones.
 */
#include "portal/noticias.hpp"

#include "portal/arte_da_noticia.hpp"

namespace orvan {

void declarar_membros(leitura::Membros& m, PostDoSite& p) {
  m.obrigatorio("title", p.title);
  m.obrigatorio("date", p.date);
  m.opcional("excerpt", p.excerpt);
  m.opcional("tagLabel", p.tagLabel);
  m.opcional("image", p.image);
  m.opcional("imageAlt", p.imageAlt);
}

void declarar_membros(leitura::Membros& m, RespostaNoticias& r) { m.obrigatorio("items", r.items); }

void declarar_membros(leitura::Membros& m, Estado& e) {
  m.opcional("players", e.players);
  m.opcional("phaseLabel", e.fase);
}

namespace {

// An empty optional becomes an explicit null, so the key is in the JSON object whether or not
// there is a value.
template <class T>
Json ou_nulo(const std::optional<T>& v) {
  return v ? Json(*v) : Json(nullptr);
}

std::string locale(const AmbienteDoPortal& a) { return a.idioma ? a.idioma() : std::string("en"); }

}  // namespace

Json para_json(const Noticias& n) {
  Json j = Json::object();
  if (n.destaque) {
    const NoticiaEmDestaque& d = *n.destaque;
    Json destaque = Json::object();
    destaque["data"] = d.data;
    destaque["titulo"] = d.titulo;
    destaque["resumo"] = d.resumo;
    destaque["etiqueta"] = d.etiqueta;
    destaque["arte"] = ou_nulo(d.arte);
    destaque["alt"] = d.alt;
    j["destaque"] = std::move(destaque);
  } else {
    j["destaque"] = nullptr;
  }
  // Set before the loop so that having no further posts gives an empty array under this key.
  j["seguintes"] = Json::array();
  for (const auto& s : n.seguintes) {
    Json item = Json::object();
    item["data"] = s.data;
    item["titulo"] = s.titulo;
    j["seguintes"].push_back(std::move(item));
  }
  return j;
}

Json para_json(const Estado& e) {
  Json j = Json::object();
  j["players"] = ou_nulo(e.players);
  j["fase"] = ou_nulo(e.fase);
  return j;
}

Resultado<Noticias, FalhaDoPortal> noticias(const AmbienteDoPortal& a) {
  auto origem = endereco_do_portal(a.origem);
  if (!origem) return erro(origem.erro());
  // With the language "en" the route is "/api/news?locale=en&limit=3".
  auto url = juntar_rota(*origem, "/api/news?locale=" + locale(a) + "&limit=" + std::to_string(kPostsPedidos),
                         "rota de noticias invalida");
  if (!url) return erro(url.erro());
  auto cliente = cliente_do_portal(a.limite);
  if (!cliente) return erro(cliente.erro());

  auto resposta = enviar_ao_portal(*cliente, PedidoAoPortal{"GET", *url, std::nullopt, std::nullopt}, "noticias");
  if (!resposta) return erro(resposta.erro());
  auto conferida = conferir_resposta(std::move(resposta).valor(), "noticias");
  if (!conferida) return erro(conferida.erro());
  auto lida = ler_registro<RespostaNoticias>(*conferida, "noticias");
  if (!lida) return erro(lida.erro());

  Noticias n;
  auto& posts = lida->items;
  // An empty list is a success, not an error: destaque stays unset and becomes null in the JSON,
  // and seguintes stays empty.
  if (posts.empty()) return n;
  PostDoSite& primeiro = posts.front();
  // Only the first post's picture is fetched, with the same client; its
  // failure only leaves the post without it.
  std::optional<std::string> arte;
  if (primeiro.image) arte = arte_da_noticia(*cliente, *origem, *primeiro.image);
  // The values go in by position and must follow the field order of NoticiaEmDestaque. They are
  // all strings or an optional string, so two swapped ones would still compile. The post is
  // emptied by the moves, so its image name has to be read before this.
  n.destaque = NoticiaEmDestaque{std::move(primeiro.date),     std::move(primeiro.title), std::move(primeiro.excerpt),
                                 std::move(primeiro.tagLabel), std::move(arte),           std::move(primeiro.imageAlt)};
  // However many the portal sent.
  for (size_t i = 1; i < posts.size(); ++i)
    n.seguintes.push_back(NoticiaSeguinte{std::move(posts[i].date), std::move(posts[i].title)});
  return n;
}

Resultado<Estado, FalhaDoPortal> estado(const AmbienteDoPortal& a) {
  auto origem = endereco_do_portal(a.origem);
  if (!origem) return erro(origem.erro());
  auto url = juntar_rota(*origem, "/api/state?locale=" + locale(a), "rota de estado invalida");
  if (!url) return erro(url.erro());
  auto cliente = cliente_do_portal(a.limite);
  if (!cliente) return erro(cliente.erro());

  auto resposta = enviar_ao_portal(*cliente, PedidoAoPortal{"GET", *url, std::nullopt, std::nullopt}, "estado");
  if (!resposta) return erro(resposta.erro());
  auto conferida = conferir_resposta(std::move(resposta).valor(), "estado");
  if (!conferida) return erro(conferida.erro());
  return ler_registro<Estado>(*conferida, "estado");
}

}  // namespace orvan

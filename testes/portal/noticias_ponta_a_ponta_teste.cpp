// noticias and estado through orvan-nucleo, built against a fake portal on
// 127.0.0.1:27317 that serves real PNG, JPEG and WebP pictures. Each test
// checks the answers and then the whole sequence of portal and news lines
// the launcher wrote: one line per failure, none for a success.
#include <gtest/gtest.h>
#include <sodium.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include "apoio/nucleo_filho.hpp"
#include "apoio/portal_falso.hpp"
#include "imagens_de_teste.hpp"

namespace orvan {
namespace {

using teste::NucleoFilho;
using teste::PortalFalso;
using teste::RespostaRoteirizada;
using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

// The launcher cannot be told another port, so the fake portal has to take exactly this one. Two
// of these tests cannot run side by side on the same machine.
constexpr uint16_t kPorta = 27317;  // compiled into orvan-nucleo-portal
constexpr const char* kPrograma = "orvan-nucleo-portal";
// The picture cap in bytes, 4 * 1024 * 1024. A body one byte longer must be refused.
constexpr size_t kTeto = 4194304;

// The second post has a picture and an excerpt that must not reach the answer, and the third lacks
// the optional members. `extra` is unknown to the launcher and must be ignored.
constexpr const char* kTresPosts = R"({"items":[
  {"title":"Temporada 3","date":"2024-06-01","excerpt":"Novos mapas","tagLabel":"Evento","image":"capa-1.png",
   "imageAlt":"Arte da temporada","extra":{"ignorado":true}},
  {"title":"Manutencao","date":"2024-05-20","image":"outra.png","excerpt":"nao vai"},
  {"title":"Torneio","date":"2024-05-02"}]})";

// `image` is inserted as raw JSON, so the caller supplies the quotes: passing capa.png without
// them would give an invalid body.
std::string um_post(const std::string& image) {
  return R"({"items":[{"title":"T","date":"2024-06-01","image":)" + image + "}]}";
}

std::vector<unsigned char> de_base64(const std::string& texto) {
  // Decoded bytes are fewer than the base64 characters, so a buffer of the text's size is enough;
  // it is cut to the real length afterwards. Text that does not decode gives an empty vector,
  // which cannot match a real picture.
  std::vector<unsigned char> bytes(texto.size());
  size_t n = 0;
  if (sodium_base642bin(bytes.data(), bytes.size(), texto.data(), texto.size(), nullptr, &n, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0)
    return {};
  bytes.resize(n);
  return bytes;
}

// Runs one launcher process against one portal for the length of a test. A test sets the portal's
// answers, sends commands through `chamar`, and ends with linhas_do_portal, which closes the
// launcher's input and waits for it to exit. Commands therefore have to come before that call, and
// it can be made once per test.
class NoticiasPeloNucleo : public ::testing::Test {
 protected:
  // The game set to Spanish: every call carries locale es.
  void SetUp() override {
    std::filesystem::create_directories(nucleo.pasta() / "config/VARK/OrvAN");
    teste::gravar_arquivo(nucleo.pasta() / "config/VARK/OrvAN/config.json",
                          "{\n  \"general\": {\n    \"lang\": \"Spn\"\n  }\n}\n");
  }

  Json chamar(const std::string& comando) { return nucleo.resposta(nucleo.chamar(comando), 30s); }

  // The picture of the first post after the portal served `arte` for capa.png.
  Json arte_com(RespostaRoteirizada arte) {
    // Both routes are set anew on each call, so a test can call this several times in one run and
    // the latest answer is the one served.
    portal.responder("GET", teste::kRotaDasNoticias, {.corpo = um_post(R"("capa.png")")});
    portal.responder("GET", teste::rota_da_arte("capa.png"), std::move(arte));
    Json r = chamar("noticias");
    EXPECT_TRUE(r.contains("ok")) << r.dump().substr(0, 300);
    // JSON null means that the post came without its picture. When there is no ok answer at all a
    // string is returned instead, so a comparison with nullptr fails rather than passing by
    // accident.
    return r.contains("ok") ? r["ok"]["destaque"]["arte"] : Json("sem resposta");
  }

  // Ends the run; the log's portal and news lines, in order.
  std::vector<std::string> linhas_do_portal() {
    nucleo.processo().fechar_entrada();
    // The log is read after the process has ended, so lines written during shutdown are in it too.
    // WEXITSTATUS has a meaning just for a normal exit, which is why WIFEXITED is tested first.
    auto fim = nucleo.processo().esperar_fim(30s);
    EXPECT_TRUE(fim && WIFEXITED(*fim) && WEXITSTATUS(*fim) == 0);
    std::vector<std::string> r;
    for (const auto& l : nucleo.mensagens_do_arquivo())
      if (l.starts_with("[portal] ") || l.starts_with("[noticias] ")) r.push_back(l);
    return r;
  }

  // Declared before the launcher, so the portal is up before the process starts and is torn down
  // after it.
  PortalFalso portal{kPorta};
  NucleoFilho nucleo{{}, kPrograma};
};

TEST_F(NoticiasPeloNucleo, TresPostsComAArteDoPrimeiro) {
  const std::string png = teste::png_de_teste(40, 30);
  teste::servir_arte(portal, "capa-1.png", png, "image/png");
  portal.responder("GET", teste::kRotaDasNoticias, {.corpo = kTresPosts});

  Json r = chamar("noticias");
  ASSERT_TRUE(r.contains("ok")) << r.dump();
  const std::string arte = r["ok"]["destaque"]["arte"];
  ASSERT_TRUE(arte.starts_with("data:image/png;base64,")) << arte.substr(0, 60);
  // The prefix "data:image/png;base64," is 22 characters long, and the rest must decode to the
  // very bytes the portal served: the picture is passed on without being encoded again.
  EXPECT_EQ(de_base64(arte.substr(22)), std::vector<unsigned char>(png.begin(), png.end()));
  // The picture has been checked, so a short mark takes its place and the remaining members can be
  // compared as one text, order included.
  r["ok"]["destaque"]["arte"] = "…";
  EXPECT_EQ(r["ok"].dump(),
            R"({"destaque":{"data":"2024-06-01","titulo":"Temporada 3","resumo":"Novos mapas","etiqueta":"Evento",)"
            R"("arte":"…","alt":"Arte da temporada"},"seguintes":[{"data":"2024-05-20","titulo":"Manutencao"},)"
            R"({"data":"2024-05-02","titulo":"Torneio"}]})");

  // Asked in the game's language, three posts, no session; only the first picture.
  auto pedidos = portal.pedidos("GET", teste::kRotaDasNoticias);
  ASSERT_EQ(pedidos.size(), 1u);
  EXPECT_EQ(pedidos[0].consulta, "locale=es&limit=3");
  EXPECT_FALSE(pedidos[0].cabecalho("Cookie"));
  auto arte_pedida = portal.pedidos("GET", teste::rota_da_arte("capa-1.png"));
  ASSERT_EQ(arte_pedida.size(), 1u);
  EXPECT_FALSE(arte_pedida[0].cabecalho("Cookie"));
  // The later posts carry just date and title, so their pictures must not cost a request.
  EXPECT_TRUE(portal.pedidos("GET", teste::rota_da_arte("outra.png")).empty());
  EXPECT_EQ(linhas_do_portal(), std::vector<std::string>{});
}

// The media type: the reply's own image type as given, else the extension's.
TEST_F(NoticiasPeloNucleo, TipoDaArte) {
  struct Caso {
    std::string nome;
    std::string bytes;
    std::string tipo;  // Content-Type sent; "" for none
    std::string esperado;
  };
  const std::string png = teste::png_de_teste(8, 8);
  const std::string jpeg = teste::jpeg_de_teste(16, 16);
  const std::string webp = teste::webp_de_teste(16, 16);
  const Caso casos[] = {
      {"2024.06.capa.webp", webp, "image/webp", "data:image/webp;base64,"},
      {"a.jpeg", jpeg, "image/jpeg", "data:image/jpeg;base64,"},
      // A type that is no image: the extension decides.
      {"capa.webp", webp, "application/octet-stream", "data:image/webp;base64,"},
      {"capa.png", png, "text/html; charset=utf-8", "data:image/png;base64,"},
      {"capa.jpg", jpeg, "", "data:image/jpeg;base64,"},
      {"capa.png", png, "", "data:image/png;base64,"},
      // An image type is taken as given, parameters dropped, even when it lies.
      {"capa.jpg", jpeg, "image/avif; q=1", "data:image/avif;base64,"},
      {"capa.webp", webp, "image/png", "data:image/png;base64,"},
  };
  // One launcher serves all the cases, and names such as capa.webp return with another type. An
  // answer remembered from an earlier case would give the wrong prefix here.
  for (const auto& c : casos) {
    teste::servir_arte(portal, c.nome, c.bytes, c.tipo);
    portal.responder("GET", teste::kRotaDasNoticias, {.corpo = um_post('"' + c.nome + '"')});
    Json r = chamar("noticias");
    ASSERT_TRUE(r.contains("ok")) << r.dump();
    const std::string arte = r["ok"]["destaque"]["arte"];
    ASSERT_TRUE(arte.starts_with(c.esperado)) << c.nome << " " << c.tipo << ": " << arte.substr(0, 40);
    EXPECT_EQ(de_base64(arte.substr(c.esperado.size())), std::vector<unsigned char>(c.bytes.begin(), c.bytes.end()))
        << c.nome;
  }
  EXPECT_EQ(linhas_do_portal(), std::vector<std::string>{});
}

// A picture that cannot be had leaves the post without it, with one line each.
TEST_F(NoticiasPeloNucleo, ArteQueNaoVem) {
  // 1200 * 1200 pixels of three bytes make 4320000 bytes, already above the cap of 4194304. Since
  // noise is stored uncompressed, the file cannot end up smaller than that.
  const std::string grande = teste::png_de_teste(1200, 1200, true);  // noise: does not compress
  ASSERT_GT(grande.size(), kTeto);

  EXPECT_EQ(arte_com({.status = 500, .corpo = "falhou", .tipo = "text/plain"}), nullptr);
  EXPECT_EQ(arte_com({.status = 404, .corpo = "", .tipo = ""}), nullptr);
  // A real picture over the cap, its length announced.
  EXPECT_EQ(arte_com({.corpo = grande, .tipo = "image/png"}), nullptr);
  // The announced length alone refuses it: 4194305 announced, half sent and
  // then the connection cut; read, it would have been "caiu no meio".
  EXPECT_EQ(arte_com({.corpo = std::string(kTeto / 2, 'x'), .tipo = "image/png", .cortar_corpo = true}), nullptr);
  // No length announced: refused while reading, one byte past the cap.
  EXPECT_EQ(arte_com({.corpo = "", .tipo = "image/png", .em_pedacos = kTeto + 1}), nullptr);
  // Cut in the middle of the body.
  EXPECT_EQ(arte_com({.corpo = "abc", .tipo = "image/png", .cortar_corpo = true}), nullptr);

  // The six calls must leave six lines. The last one ends with details from libcurl, so its
  // beginning is checked alone and it is removed before the other five are compared exactly and in
  // order.
  auto linhas = linhas_do_portal();
  ASSERT_EQ(linhas.size(), 6u);
  EXPECT_TRUE(linhas.back().starts_with("[noticias] arte capa.png: caiu no meio: Transferred a partial file: "))
      << linhas.back();
  linhas.pop_back();
  EXPECT_EQ(linhas, (std::vector<std::string>{
                        "[noticias] arte capa.png: HTTP 500",
                        "[noticias] arte capa.png: HTTP 404",
                        "[noticias] arte grande demais: capa.png",
                        "[noticias] arte grande demais: capa.png",
                        "[noticias] arte grande demais: capa.png",
                    }));
}

TEST_F(NoticiasPeloNucleo, ListasENomesRecusados) {
  struct Caso {
    std::string corpo;
    std::string esperado;
  };
  const Caso casos[] = {
      {R"({"items":[]})", R"({"destaque":null,"seguintes":[]})"},
      {R"({"items":[{"title":"T","date":"D"}]})",
       R"({"destaque":{"data":"D","titulo":"T","resumo":"","etiqueta":"","arte":null,"alt":""},"seguintes":[]})"},
      {R"({"items":[{"title":"T","date":"D","image":null}]})",
       R"({"destaque":{"data":"D","titulo":"T","resumo":"","etiqueta":"","arte":null,"alt":""},"seguintes":[]})"},
      // More than asked for: nothing is cut.
      {R"({"items":[{"title":"A","date":"1"},{"title":"B","date":"2"},{"title":"C","date":"3"},)"
       R"({"title":"D","date":"4"}]})",
       R"({"destaque":{"data":"1","titulo":"A","resumo":"","etiqueta":"","arte":null,"alt":""},"seguintes":[)"
       R"({"data":"2","titulo":"B"},{"data":"3","titulo":"C"},{"data":"4","titulo":"D"}]})"},
      // Refused names: no request, one line, no picture.
      {um_post(R"("Capa.png")"),
       R"({"destaque":{"data":"2024-06-01","titulo":"T","resumo":"","etiqueta":"","arte":null,"alt":""},)"
       R"("seguintes":[]})"},
      {um_post(R"("../segredo.png")"),
       R"({"destaque":{"data":"2024-06-01","titulo":"T","resumo":"","etiqueta":"","arte":null,"alt":""},)"
       R"("seguintes":[]})"},
  };
  for (const auto& c : casos) {
    portal.responder("GET", teste::kRotaDasNoticias, {.corpo = c.corpo});
    Json r = chamar("noticias");
    EXPECT_EQ(teste::ok_da_resposta(r).dump(), c.esperado) << c.corpo;
  }
  // Looks at the requests of all the cases together: a refused name must be stopped before the
  // portal is asked for it.
  for (const auto& p : portal.pedidos()) EXPECT_FALSE(p.caminho.starts_with("/media/")) << p.caminho;
  EXPECT_EQ(linhas_do_portal(), (std::vector<std::string>{"[noticias] nome de midia recusado: Capa.png",
                                                          "[noticias] nome de midia recusado: ../segredo.png"}));
}

// A failure of the list itself fails the command, unlike a failed picture. The 200 replies with a
// bad body keep their status in the error, so the caller can tell them from the 429 and the 503.
TEST_F(NoticiasPeloNucleo, FalhasDasNoticias) {
  struct Caso {
    RespostaRoteirizada resposta;
    std::string erro;
  };
  const Caso casos[] = {
      {{.corpo = R"({"items":[{"title":"sem data"}]})"},
       R"({"status":200,"segundos":0,"configuracao":false,"navegador":false,"cofre":false,"local":false,)"
       R"("contrato":false,"pendente":false})"},
      {{.corpo = R"({"posts":[]})"},
       R"({"status":200,"segundos":0,"configuracao":false,"navegador":false,"cofre":false,"local":false,)"
       R"("contrato":false,"pendente":false})"},
      {{.status = 429, .corpo = R"({"statusMessage":"Muitas noticias, espere 30s"})"},
       R"({"status":429,"segundos":30,"configuracao":false,"navegador":false,"cofre":false,"local":false,)"
       R"("contrato":false,"pendente":false})"},
      {{.status = 503, .corpo = "<html>fora</html>", .tipo = "text/html"},
       R"({"status":503,"segundos":0,"configuracao":false,"navegador":false,"cofre":false,"local":false,)"
       R"("contrato":false,"pendente":false})"},
  };
  for (const auto& c : casos) {
    portal.responder("GET", teste::kRotaDasNoticias, c.resposta);
    Json r = chamar("noticias");
    // When there is no error the whole answer is dumped, so an unexpected success shows up in the
    // failure text.
    EXPECT_EQ(r.contains("erro") ? r["erro"].dump() : r.dump(), c.erro) << c.resposta.corpo;
  }
  // The columns are where the object closes and the absence becomes certain. In
  // `{"items":[{"title":"sem data"}]}` the post's closing brace is character 30, and in
  // `{"posts":[]}` the outer one is character 12.
  EXPECT_EQ(linhas_do_portal(),
            (std::vector<std::string>{
                "[portal] noticias: HTTP 200 com corpo fora da forma: missing field `date` at line 1 column 30",
                "[portal] noticias: HTTP 200 com corpo fora da forma: missing field `items` at line 1 column 12",
                "[portal] noticias: HTTP 429",
                "[portal] noticias: HTTP 503",
            }));
}

TEST_F(NoticiasPeloNucleo, Estado) {
  const std::string fora_da_forma =
      R"({"status":200,"segundos":0,"configuracao":false,"navegador":false,"cofre":false,"local":false,)"
      R"("contrato":false,"pendente":false})";
  struct Caso {
    RespostaRoteirizada resposta;
    std::string esperado;  // the ok value, or the error object
  };
  // `players` must be an unsigned 64-bit integer: 18446744073709551615 is the largest and passes,
  // while one more, a negative or a fraction puts the body out of form. Absent and null both give
  // null, but an empty label stays an empty string. A member given twice is refused instead of one
  // value winning.
  const Caso casos[] = {
      {{.corpo = R"({"players":1234,"phaseLabel":"Beta aberta","online":true})"},
       R"({"players":1234,"fase":"Beta aberta"})"},
      {{.corpo = "{}"}, R"({"players":null,"fase":null})"},
      {{.corpo = R"({"players":null,"phaseLabel":null})"}, R"({"players":null,"fase":null})"},
      {{.corpo = R"({"players":18446744073709551615,"phaseLabel":""})"},
       R"({"players":18446744073709551615,"fase":""})"},
      {{.corpo = R"({"players":-1})"}, fora_da_forma},
      {{.corpo = R"({"players":1.5})"}, fora_da_forma},
      {{.corpo = R"({"players":18446744073709551616})"}, fora_da_forma},
      {{.corpo = R"({"phaseLabel":3})"}, fora_da_forma},
      {{.corpo = R"({"players":1,"players":2})"}, fora_da_forma},
      {{.status = 429, .corpo = R"({"message":"devagar, espere 12s"})"},
       R"({"status":429,"segundos":12,"configuracao":false,"navegador":false,"cofre":false,"local":false,)"
       R"("contrato":false,"pendente":false})"},
      {{.status = 500, .corpo = "", .tipo = ""},
       R"({"status":500,"segundos":0,"configuracao":false,"navegador":false,"cofre":false,"local":false,)"
       R"("contrato":false,"pendente":false})"},
  };
  for (const auto& c : casos) {
    portal.responder("GET", teste::kRotaDoEstado, c.resposta);
    Json r = chamar("estado");
    EXPECT_EQ(r.contains("ok")     ? r["ok"].dump()
              : r.contains("erro") ? r["erro"].dump()
                                   : r.dump(),
              c.esperado)
        << c.resposta.corpo;
  }
  auto pedidos = portal.pedidos("GET", teste::kRotaDoEstado);
  ASSERT_FALSE(pedidos.empty());
  EXPECT_EQ(pedidos[0].consulta, "locale=es");
  EXPECT_FALSE(pedidos[0].cabecalho("Cookie"));

  const auto linhas = linhas_do_portal();
  // Eleven cases, of which the first four succeed and log nothing. The five bodies out of form and
  // the two error statuses make up the seven lines, in the order of the table.
  ASSERT_EQ(linhas.size(), 7u);
  for (size_t i = 0; i < 5; ++i)
    EXPECT_TRUE(linhas[i].starts_with("[portal] estado: HTTP 200 com corpo fora da forma: ")) << linhas[i];
  EXPECT_EQ(linhas[5], "[portal] estado: HTTP 429");
  EXPECT_EQ(linhas[6], "[portal] estado: HTTP 500");
}

// No portal at all: both commands answer the all-zero object after one line.
TEST(NoticiasSemPortal, SemResposta) {
  NucleoFilho nucleo({}, kPrograma);
  const std::string zero =
      R"({"status":0,"segundos":0,"configuracao":false,"navegador":false,"cofre":false,"local":false,)"
      R"("contrato":false,"pendente":false})";
  for (const char* comando : {"noticias", "estado"}) {
    Json r = nucleo.resposta(nucleo.chamar(comando), 30s);
    EXPECT_EQ(r.contains("erro") ? r["erro"].dump() : r.dump(), zero) << comando;
  }
  nucleo.processo().fechar_entrada();
  // Waiting for the exit makes the log complete before it is read. The commands were sent one
  // after the other, each answered before the next, so the order of the two lines is fixed.
  ASSERT_TRUE(nucleo.processo().esperar_fim(30s).has_value());
  std::vector<std::string> linhas;
  for (const auto& l : nucleo.mensagens_do_arquivo())
    if (l.starts_with("[portal] ") || l.starts_with("[noticias] ")) linhas.push_back(l);
  ASSERT_EQ(linhas.size(), 2u);
  EXPECT_TRUE(linhas[0].starts_with("[portal] noticias: sem resposta: ")) << linhas[0];
  EXPECT_TRUE(linhas[1].starts_with("[portal] estado: sem resposta: ")) << linhas[1];
}

}  // namespace
}  // namespace orvan

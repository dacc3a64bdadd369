#pragma once
// The portal's latest news and the game server's state, as the portal sends
// them and as the page receives them; the two commands that fetch them.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "nucleo/leitura_de_registros.hpp"
#include "portal/comandos_do_portal.hpp"

namespace orvan {

// One post of GET /api/news.
struct PostDoSite {
  std::string title;
  std::string date;
  std::string excerpt;
  std::string tagLabel;
  std::optional<std::string> image;  // media name of its picture
  std::string imageAlt;
};

struct RespostaNoticias {
  std::vector<PostDoSite> items;
};

struct NoticiaEmDestaque {
  std::string data;
  std::string titulo;
  std::string resumo;
  std::string etiqueta;
  std::optional<std::string> arte;  // a "data:" URL
  std::string alt;
};

struct NoticiaSeguinte {
  std::string data;
  std::string titulo;
};

struct Noticias {
  std::optional<NoticiaEmDestaque> destaque;
  std::vector<NoticiaSeguinte> seguintes;
};

// Reply of GET /api/state and the page's record ("phaseLabel" becomes "fase").
struct Estado {
  std::optional<uint64_t> players;
  std::optional<std::string> fase;
};

void declarar_membros(leitura::Membros& m, PostDoSite& p);
void declarar_membros(leitura::Membros& m, RespostaNoticias& r);
void declarar_membros(leitura::Membros& m, Estado& e);

// Members in declared order.
Json para_json(const Noticias& n);
Json para_json(const Estado& e);

inline constexpr int kPostsPedidos = 3;

// The first post with its picture, then the others' dates and titles.
Resultado<Noticias, FalhaDoPortal> noticias(const AmbienteDoPortal& a);
Resultado<Estado, FalhaDoPortal> estado(const AmbienteDoPortal& a);

}  // namespace orvan

/*
 * Registers three GET routes whose answers come from function-local static tables and the system
 * clock. Both text tables are keyed by locale, and locale_de reduces whatever the query asks for
 * to a key that they hold, so the handlers can look texts up with at(). The news route builds
 * picture names in the form that the picture route's pattern accepts, so the two must change
 * together.
 */
#include "conteudo_demo.hpp"

#include <httplib.h>

#include <chrono>
#include <cmath>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "figura_png.hpp"

namespace orvan::demo {

namespace {

using json = nlohmann::json;

struct Post {
  const char* titulo;
  const char* resumo;
  const char* etiqueta;
};

const std::map<std::string, std::vector<Post>>& posts() {
  static const std::map<std::string, std::vector<Post>> p = {
      {"pt",
       {{"Temporada do Farol começa hoje", "Novas ilhas, um chefe marinho e recompensas semanais.", "Evento"},
        {"Manutenção programada na quinta", "Os servidores param por uma hora às 04:00 UTC.", "Aviso"},
        {"Notas da versão 1.1", "Ajustes de equilíbrio e correções no inventário.", "Atualização"}}},
      {"en",
       {{"The Lighthouse season starts today", "New islands, a sea boss and weekly rewards.", "Event"},
        {"Scheduled maintenance on Thursday", "Servers stop for one hour at 04:00 UTC.", "Notice"},
        {"Release notes for 1.1", "Balance changes and inventory fixes.", "Update"}}},
      {"es",
       {{"La temporada del Faro empieza hoy", "Nuevas islas, un jefe marino y recompensas semanales.", "Evento"},
        {"Mantenimiento programado el jueves", "Los servidores paran una hora a las 04:00 UTC.", "Aviso"},
        {"Notas de la versión 1.1", "Ajustes de equilibrio y correcciones en el inventario.", "Actualización"}}},
  };
  return p;
}

// The match is exact: a missing locale reads as "" and, like "en-US", falls back to "pt".
std::string locale_de(const httplib::Request& req) {
  std::string l = req.get_param_value("locale");
  return posts().count(l) ? l : "pt";
}

// The keys here must match those of posts(), because at() throws on a locale missing from this
// table.
const char* fase(const std::string& locale, int i) {
  static const std::map<std::string, std::vector<const char*>> f = {
      {"pt", {"Temporada do Farol — semana 1", "Invasão nas docas", "Noite de pesca"}},
      {"en", {"Lighthouse season — week 1", "Raid on the docks", "Fishing night"}},
      {"es", {"Temporada del Faro — semana 1", "Asalto en los muelles", "Noche de pesca"}},
  };
  return f.at(locale)[static_cast<size_t>(i) % 3];
}

}  // namespace

void montar_conteudo(httplib::Server& s) {
  s.Get("/api/news", [](const httplib::Request& req, httplib::Response& res) {
    const std::string l = locale_de(req);
    size_t limite = 3;
    try {
      // Text that is no number, or one too large, makes stoul throw and leaves the limit at 3. "0"
      // gives an empty list, and a huge value is capped by the list's size in the loop.
      if (req.has_param("limit")) limite = std::stoul(req.get_param_value("limit"));
    } catch (...) {
    }
    json itens = json::array();
    const auto& lista = posts().at(l);
    for (size_t i = 0; i < lista.size() && i < limite; ++i) {
      // The picture number is one-based: the second post in "en" names capa-en-2.png.
      json item = {{"title", lista[i].titulo},
                   {"date", "2026-12-" + std::to_string(15 - 3 * i)},
                   {"excerpt", lista[i].resumo},
                   {"tagLabel", lista[i].etiqueta},
                   {"image", "capa-" + l + "-" + std::to_string(i + 1) + ".png"},
                   {"imageAlt", lista[i].titulo}};
      itens.push_back(item);
    }
    res.set_content(json{{"items", itens}}.dump(), "application/json");
  });

  // capa-<locale>-<n>.png, drawn once per name.
  s.Get(R"(/media/news/capa-(pt|en|es)-([1-3])\.png)", [](const httplib::Request& req, httplib::Response& res) {
    // The first request for any picture draws all three. The locale in the name does not change
    // the picture, so capa-pt-2.png and capa-es-2.png have the same bytes.
    static const std::string figuras[3] = {figura_da_noticia(0), figura_da_noticia(1), figura_da_noticia(2)};
    res.set_header("Cache-Control", "max-age=3600");
    // The pattern admits only 1 to 3, so the conversion cannot fail and the index stays within 0
    // to 2.
    res.set_content(figuras[std::stoi(req.matches[2]) - 1], "image/png");
  });

  // Players online drift with the clock; the phase turns every two minutes.
  s.Get("/api/state", [](const httplib::Request& req, httplib::Response& res) {
    const auto agora =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    // The sine swings slowly between -300 and 300, and the last term adds 0 to 22, changing every
    // second. The total therefore stays between 900 and 1522.
    const long jogadores = 1200 + std::lround(300 * std::sin(agora / 90.0)) + (agora * 7) % 23;
    res.set_content(json{{"players", jogadores}, {"phaseLabel", fase(locale_de(req), int(agora / 120))}}.dump(),
                    "application/json");
  });
}

}  // namespace orvan::demo

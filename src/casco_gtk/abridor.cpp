#include "casco_gtk/abridor.hpp"

#include <gio/gio.h>

namespace orvan::casco_gtk {

namespace {

std::string consumir(GError* e) {
  std::string texto = e ? e->message : "falha desconhecida";
  if (e) g_error_free(e);
  return texto;
}

}  // namespace

Feito<> abrir_com_o_sistema(const std::string& alvo) {
  if (alvo.empty()) return erro("nada para abrir");
  std::string uri = alvo;
  if (g_path_is_absolute(alvo.c_str())) {
    GError* e = nullptr;
    gchar* u = g_filename_to_uri(alvo.c_str(), nullptr, &e);
    if (!u) return erro("caminho invalido: " + consumir(e));
    uri = u;
    g_free(u);
  } else {
    gchar* esquema = g_uri_parse_scheme(alvo.c_str());
    if (!esquema) return erro("endereco sem esquema: " + alvo);
    g_free(esquema);
  }

  GError* e = nullptr;
  if (g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &e)) return feito;
  const std::string falha_gio = consumir(e);

  // The URI always starts with its scheme, so xdg-open cannot read it as an option.
  const gchar* argv[] = {"xdg-open", uri.c_str(), nullptr};
  e = nullptr;
  if (g_spawn_async(nullptr, const_cast<gchar**>(argv), nullptr,
                    GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL), nullptr,
                    nullptr, nullptr, &e))
    return feito;
  return erro("GIO: " + falha_gio + "; xdg-open: " + consumir(e));
}

}  // namespace orvan::casco_gtk

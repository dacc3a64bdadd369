#include "casco_gtk/abridor.hpp"

#include <gio/gio.h>

#include "casco_gtk/posse_do_glib.hpp"
#include "plataforma/ambiente.hpp"

namespace orvan::casco_gtk {

namespace {

// The launcher's own variables out of what the browser (and whatever else
// the desktop starts from here) inherits; `definir` and `tirar` are GIO's
// setenv and unsetenv of a launch context or a subprocess launcher.
template <typename Definir, typename Tirar>
void sem_as_variaveis_do_launcher(Definir definir, Tirar tirar) {
  for (const auto& v : plataforma::variaveis_so_do_launcher()) {
    if (v.do_usuario)
      definir(v.nome.c_str(), v.do_usuario->c_str());
    else
      tirar(v.nome.c_str());
  }
}

// Runs xdg-open on `uri` and waits for its exit status on a main context of
// this thread's own, so neither the GTK loop nor GLib's defaults are touched.
Feito<> xdg_open(const std::string& uri, std::chrono::milliseconds prazo) {
  // The URI always starts with its scheme, so xdg-open cannot read it as an option.
  const gchar* argv[] = {"xdg-open", uri.c_str(), nullptr};
  Ref<GSubprocessLauncher> inicio(g_subprocess_launcher_new(
      GSubprocessFlags(G_SUBPROCESS_FLAGS_STDOUT_SILENCE | G_SUBPROCESS_FLAGS_STDERR_SILENCE)));
  sem_as_variaveis_do_launcher(
      [&](const char* nome, const char* valor) { g_subprocess_launcher_setenv(inicio.get(), nome, valor, TRUE); },
      [&](const char* nome) { g_subprocess_launcher_unsetenv(inicio.get(), nome); });
  ErroDoGlib e;
  Ref<GSubprocess> filho(g_subprocess_launcher_spawnv(inicio.get(), argv, saida(e)));
  if (!filho) return erro("xdg-open: " + texto_do_erro(e));

  struct Espera {
    bool terminou = false;
    bool esgotou = false;
  } espera;
  Guarda<GMainContext, g_main_context_unref> contexto(g_main_context_new());
  g_main_context_push_thread_default(contexto.get());
  Ref<GCancellable> cancelar(g_cancellable_new());
  // GLib's worker reaps the child whether or not we still wait for it.
  g_subprocess_wait_async(
      filho.get(), cancelar.get(),
      [](GObject*, GAsyncResult*, gpointer dados) { static_cast<Espera*>(dados)->terminou = true; }, &espera);
  Guarda<GSource, g_source_unref> relogio(g_timeout_source_new(static_cast<guint>(prazo.count())));
  g_source_set_callback(
      relogio.get(),
      [](gpointer dados) -> gboolean {
        static_cast<Espera*>(dados)->esgotou = true;
        return G_SOURCE_REMOVE;
      },
      &espera, nullptr);
  g_source_attach(relogio.get(), contexto.get());
  while (!espera.terminou && !espera.esgotou) g_main_context_iteration(contexto.get(), TRUE);
  g_source_destroy(relogio.get());
  if (!espera.terminou) {
    // The pending wait answers "cancelled" on this context: let it, so nothing
    // is left pointing at `espera`.
    g_cancellable_cancel(cancelar.get());
    while (!espera.terminou) g_main_context_iteration(contexto.get(), TRUE);
  }
  g_main_context_pop_thread_default(contexto.get());

  if (espera.esgotou) return erro("xdg-open nao respondeu em " + std::to_string(prazo.count()) + " ms");
  if (g_subprocess_get_if_signaled(filho.get()))
    return erro("xdg-open terminou pelo sinal " + std::to_string(g_subprocess_get_term_sig(filho.get())));
  const int codigo = g_subprocess_get_exit_status(filho.get());
  if (codigo != 0) return erro("xdg-open terminou com o codigo " + std::to_string(codigo));
  return feito;
}

}  // namespace

Feito<> abrir_com_o_sistema(const std::string& alvo, std::chrono::milliseconds prazo) {
  if (alvo.empty()) return erro("nada para abrir");
  std::string uri = alvo;
  if (g_path_is_absolute(alvo.c_str())) {
    ErroDoGlib e;
    TextoDoGlib u(g_filename_to_uri(alvo.c_str(), nullptr, saida(e)));
    if (!u) return erro("caminho invalido: " + texto_do_erro(e));
    uri = u.get();
  } else if (!TextoDoGlib(g_uri_parse_scheme(alvo.c_str()))) {
    return erro("endereco sem esquema: " + alvo);
  }

  Ref<GAppLaunchContext> contexto(g_app_launch_context_new());
  sem_as_variaveis_do_launcher(
      [&](const char* nome, const char* valor) { g_app_launch_context_setenv(contexto.get(), nome, valor); },
      [&](const char* nome) { g_app_launch_context_unsetenv(contexto.get(), nome); });
  ErroDoGlib e;
  if (g_app_info_launch_default_for_uri(uri.c_str(), contexto.get(), saida(e))) return feito;
  auto aberto = xdg_open(uri, prazo);
  if (aberto) return feito;
  return erro("GIO: " + texto_do_erro(e) + "; " + aberto.erro());
}

}  // namespace orvan::casco_gtk

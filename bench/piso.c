// The web engine's floor: the least a GTK3 + WebKitGTK 4.1 program does to
// show a page. One undecorated 440x300 window, centred and shown at once, with
// one view and a trivial inline page, GPU compositing off as in the launcher
// (on, with no GPU, it is far slower: see the compositing note in README.md).
// bench/casco.py builds and times it like the launcher's splash, so the
// launcher's time reads as a multiple of it.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

static const char* kPagina =
    "<!doctype html><html><body style=\"margin:0;width:440px;height:300px;"
    "background:linear-gradient(90deg,#0d0b0a,#e8dcc8)\"></body></html>";

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  GtkWidget* janela = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_decorated(GTK_WINDOW(janela), FALSE);
  gtk_window_set_default_size(GTK_WINDOW(janela), 440, 300);
  gtk_window_set_position(GTK_WINDOW(janela), GTK_WIN_POS_CENTER);
  GtkWidget* vista = webkit_web_view_new();
  webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(WEBKIT_WEB_VIEW(vista)),
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  gtk_container_add(GTK_CONTAINER(janela), vista);
  g_signal_connect(janela, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(vista), kPagina, NULL);
  gtk_widget_show_all(janela);
  gtk_main();
  return 0;
}

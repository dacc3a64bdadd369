#include "casco_gtk/icone.hpp"

#include <string>

#include "registro/registro.hpp"

namespace orvan::casco_gtk {

namespace {

GdkPixbuf* decodificar(const PngEmbutido& png) {
  GdkPixbufLoader* leitor = gdk_pixbuf_loader_new_with_type("png", nullptr);
  if (!leitor) return nullptr;
  GError* erro = nullptr;
  GdkPixbuf* imagem = nullptr;
  if (gdk_pixbuf_loader_write(leitor, png.dados, png.tamanho, &erro) && gdk_pixbuf_loader_close(leitor, &erro)) {
    imagem = gdk_pixbuf_loader_get_pixbuf(leitor);
    if (imagem) g_object_ref(imagem);
  } else {
    registrar(std::string("[janela] icone nao decodificado: ") + (erro ? erro->message : "?"));
    g_clear_error(&erro);  // a failed write or close leaves the loader closed
  }
  g_object_unref(leitor);
  return imagem;
}

}  // namespace

GList* carregar_icones() {
  GList* lista = nullptr;
  for (const PngEmbutido& png : icones_compilados())
    if (GdkPixbuf* imagem = decodificar(png)) lista = g_list_append(lista, imagem);
  return lista;
}

void aplicar_icone(GtkWindow* janela) {
  GList* icones = carregar_icones();
  if (icones) gtk_window_set_icon_list(janela, icones);  // takes its own references
  g_list_free_full(icones, g_object_unref);
}

}  // namespace orvan::casco_gtk

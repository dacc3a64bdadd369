/*
 * Decodes the PNGs compiled into the program and gives the resulting pixbufs to a window. Each
 * call decodes them afresh, and an image that fails is skipped without stopping the others.
 */
#include "casco_gtk/icone.hpp"

#include <string>

#include "casco_gtk/posse_do_glib.hpp"
#include "registro/registro.hpp"

namespace orvan::casco_gtk {

namespace {

Ref<GdkPixbuf> decodificar(const PngEmbutido& png) {
  Ref<GdkPixbufLoader> leitor(gdk_pixbuf_loader_new_with_type("png", nullptr));
  if (!leitor) return nullptr;
  ErroDoGlib e;
  // A failed write or close leaves the loader closed.
  if (!gdk_pixbuf_loader_write(leitor.get(), png.dados, png.tamanho, saida(e)) ||
      !gdk_pixbuf_loader_close(leitor.get(), saida(e))) {
    registrar("[janela] icone nao decodificado: " + texto_do_erro(e));
    return nullptr;
  }
  // The loader owns the pixbuf it returns, so a reference of our own must be taken before leitor
  // goes.
  return nova_ref(gdk_pixbuf_loader_get_pixbuf(leitor.get()));
}

}  // namespace

ListaDeObjetos carregar_icones() {
  GList* lista = nullptr;
  // release() passes that reference to the list.
  for (const PngEmbutido& png : icones_compilados())
    if (Ref<GdkPixbuf> imagem = decodificar(png)) lista = g_list_append(lista, imagem.release());
  return ListaDeObjetos(lista);
}

void aplicar_icone(GtkWindow* janela) {
  ListaDeObjetos icones = carregar_icones();
  if (icones) gtk_window_set_icon_list(janela, icones.get());  // takes its own references
}

}  // namespace orvan::casco_gtk

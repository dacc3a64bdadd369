// The icons packed into the launcher decode to the sizes the windows get.
#include <gtest/gtest.h>

#include "casco_gtk/icone.hpp"

namespace orvan::casco_gtk {
namespace {

TEST(Icone, OsPngsEmbutidosDecodificamEm32E128) {
  ListaDeObjetos icones = carregar_icones();
  ASSERT_EQ(g_list_length(icones.get()), 2u);
  int lados[2] = {};
  int i = 0;
  for (GList* l = icones.get(); l; l = l->next, ++i) {
    auto* imagem = GDK_PIXBUF(l->data);
    EXPECT_EQ(gdk_pixbuf_get_width(imagem), gdk_pixbuf_get_height(imagem));
    EXPECT_TRUE(gdk_pixbuf_get_has_alpha(imagem));
    lados[i] = gdk_pixbuf_get_width(imagem);
  }
  EXPECT_EQ(lados[0], 32);
  EXPECT_EQ(lados[1], 128);
}

}  // namespace
}  // namespace orvan::casco_gtk

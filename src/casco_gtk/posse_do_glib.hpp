#pragma once
// Ownership of GLib, GObject and WebKit values: one holder per kind of
// release, so no GTK file unrefs or frees by hand. A reference handed to a
// function that takes ownership ("transfer full") is given with release().
#include <glib-object.h>

#include <memory>
#include <string>

namespace orvan::casco_gtk {

template <auto Soltar>
struct Soltador {
  template <class T>
  void operator()(T* p) const {
    Soltar(p);
  }
};

// Any value released by one function: Guarda<WebKitUserScript, webkit_user_script_unref>.
template <class T, auto Soltar>
using Guarda = std::unique_ptr<T, Soltador<Soltar>>;

// A GObject reference (g_object_unref).
template <class T>
using Ref = std::unique_ptr<T, Soltador<g_object_unref>>;

// A string allocated by GLib (g_free).
using TextoDoGlib = std::unique_ptr<gchar, Soltador<g_free>>;

// A GError (g_error_free).
using ErroDoGlib = std::unique_ptr<GError, Soltador<g_error_free>>;

// A list of GObjects that owns an entry each (g_list_free_full with g_object_unref).
inline void soltar_lista_de_objetos(GList* lista) { g_list_free_full(lista, g_object_unref); }
using ListaDeObjetos = Guarda<GList, soltar_lista_de_objetos>;

// Takes a new reference to an object the caller only borrows.
template <class T>
Ref<T> nova_ref(T* objeto) {
  return Ref<T>(objeto ? static_cast<T*>(g_object_ref(objeto)) : nullptr);
}

// For an out parameter: f(saida(erro)) hands f a fresh null pointer and,
// once the full expression ends, gives `erro` what f put there (if anything).
template <class P>
class Saida {
 public:
  explicit Saida(P& dono) : dono_(dono) {}
  ~Saida() {
    if (bruto_) dono_.reset(bruto_);
  }
  Saida(const Saida&) = delete;
  Saida& operator=(const Saida&) = delete;
  operator typename P::pointer *() { return &bruto_; }

 private:
  P& dono_;
  typename P::pointer bruto_ = nullptr;
};

template <class P>
Saida<P> saida(P& dono) {
  return Saida<P>(dono);
}

// The message of a GError, or a stand-in when there is none.
inline std::string texto_do_erro(const ErroDoGlib& e) { return e ? e->message : "falha desconhecida"; }

}  // namespace orvan::casco_gtk

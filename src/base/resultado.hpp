/*
 * Carries success or failure in one variant whose active index is the only state: 0 for the value,
 * 1 for the error. Functions return a plain value or erro(...), and both convert implicitly to
 * Resultado. Callers must test ok() first, since std::get throws std::bad_variant_access on the
 * wrong side.
 */
#pragma once
// A value or an error, carried across module boundaries instead of exceptions.
#include <string>
#include <utility>
#include <variant>

namespace orvan {

template <class E>
struct Erro {
  E valor;
};

template <class E>
Erro<std::decay_t<E>> erro(E&& e) {
  return {std::forward<E>(e)};
}

// Chosen over the template for literals, so the error owns its text instead of carrying a pointer.
inline Erro<std::string> erro(const char* e) { return {std::string(e)}; }

struct Vazio {};

template <class T, class E = std::string>
class [[nodiscard]] Resultado {
 public:
  Resultado(T v) : dados_(std::in_place_index<0>, std::move(v)) {}
  template <class F>
  Resultado(Erro<F> e) : dados_(std::in_place_index<1>, E(std::move(e.valor))) {}

  bool ok() const { return dados_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& valor() & { return std::get<0>(dados_); }
  const T& valor() const& { return std::get<0>(dados_); }
  T&& valor() && { return std::get<0>(std::move(dados_)); }
  T& operator*() & { return valor(); }
  const T& operator*() const& { return valor(); }
  T* operator->() { return &valor(); }
  const T* operator->() const { return &valor(); }
  const E& erro() const& { return std::get<1>(dados_); }
  E&& erro() && { return std::get<1>(std::move(dados_)); }

 private:
  std::variant<T, E> dados_;
};

// Success without a value.
template <class E = std::string>
using Feito = Resultado<Vazio, E>;
inline constexpr Vazio feito{};

}  // namespace orvan

#pragma once
// Absolute URLs checked by the launcher's address rule: https, or plain http
// only to this machine. Parsing and relative joining go through libcurl's URL API.
#include <memory>
#include <string>
#include <string_view>

#include "base/resultado.hpp"

namespace orvan {

inline constexpr const char* kNaoEUmaUrl = "nao e uma URL";
inline constexpr const char* kExigeHttps = "endereco remoto exige https";

// A parsed absolute URL. Copies are independent.
class Url {
 public:
  Url(const Url& outra);
  Url& operator=(const Url& outra);
  Url(Url&&) noexcept = default;
  Url& operator=(Url&&) noexcept = default;
  ~Url();

  // The whole URL as text.
  std::string texto() const;
  std::string esquema() const;
  std::string host() const;

  // Resolves `referencia` against this URL as a relative reference (an
  // absolute path replaces this URL's path). The error is libcurl's text.
  Resultado<Url> juntar(std::string_view referencia) const;

  // Parses an absolute URL; the error is libcurl's text.
  static Resultado<Url> ler(std::string_view texto);

 private:
  struct Liberar {
    void operator()(void* h) const;
  };
  explicit Url(void* alca) : alca_(alca) {}
  std::unique_ptr<void, Liberar> alca_;  // CURLU*
};

// The address rule. The error is one of kNaoEUmaUrl and kExigeHttps.
Resultado<Url> conferir_endereco(std::string_view texto);

// Whether `host` (as libcurl reports it) names this machine: "localhost",
// any IPv4 address 127.x.x.x, or [::1].
bool host_local(std::string_view host);

}  // namespace orvan

// The libcurl functions the areas call, forwarded to libcurl.so.4, which is
// loaded with dlopen on the first call instead of at start-up (see
// plataforma/curl_tardio.hpp). Compiled against the real headers, never linked
// to the library.
#include "plataforma/curl_tardio.hpp"

#include <dlfcn.h>

#include <atomic>
#include <cstdarg>
#include <mutex>
#include <string>
#include <utility>

// The header's type-checking macros would rename curl_easy_setopt and
// curl_easy_getinfo; here they are defined, not called.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>

// Hidden, so that libcurl's own calls to its public functions never reach
// these, even in an executable that exports its symbols.
#define ORVAN_CURL_OCULTA __attribute__((visibility("hidden")))

namespace orvan::plataforma {
namespace {

constexpr const char* kBibliotecaCurl = "libcurl.so.4";

struct Funcoes {
  decltype(&::curl_global_init) global_init;
  decltype(&::curl_easy_init) easy_init;
  decltype(&::curl_easy_cleanup) easy_cleanup;
  decltype(&::curl_easy_reset) easy_reset;
  decltype(&::curl_easy_setopt) easy_setopt;
  decltype(&::curl_easy_perform) easy_perform;
  decltype(&::curl_easy_getinfo) easy_getinfo;
  decltype(&::curl_easy_strerror) easy_strerror;
  decltype(&::curl_easy_unescape) easy_unescape;
  decltype(&::curl_free) free;
  decltype(&::curl_slist_append) slist_append;
  decltype(&::curl_slist_free_all) slist_free_all;
  decltype(&::curl_url) url;
  decltype(&::curl_url_cleanup) url_cleanup;
  decltype(&::curl_url_dup) url_dup;
  decltype(&::curl_url_get) url_get;
  decltype(&::curl_url_set) url_set;
  decltype(&::curl_url_strerror) url_strerror;
};

// One library name, loaded once by whichever thread calls first. Never
// unloaded: libcurl's global state and the TLS library's outlive any handle.
class Biblioteca {
 public:
  explicit Biblioteca(std::string nome) : nome_(std::move(nome)) {}

  // The functions, or null when the library could not be loaded.
  const Funcoes* funcoes() {
    std::call_once(uma_vez_, [this] { carregar(); });
    return carregada_ ? &f_ : nullptr;
  }

  // Why loading failed, for the strerror functions.
  const char* falha() const { return falha_.c_str(); }

 private:
  void carregar() {
    void* alca = dlopen(nome_.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!alca) {
      const char* e = dlerror();
      falha_ = std::string("libcurl nao carregada: ") + (e ? e : nome_.c_str());
      return;
    }
    bool todas =
        resolver(alca, f_.global_init, "curl_global_init") && resolver(alca, f_.easy_init, "curl_easy_init") &&
        resolver(alca, f_.easy_cleanup, "curl_easy_cleanup") && resolver(alca, f_.easy_reset, "curl_easy_reset") &&
        resolver(alca, f_.easy_setopt, "curl_easy_setopt") && resolver(alca, f_.easy_perform, "curl_easy_perform") &&
        resolver(alca, f_.easy_getinfo, "curl_easy_getinfo") &&
        resolver(alca, f_.easy_strerror, "curl_easy_strerror") &&
        resolver(alca, f_.easy_unescape, "curl_easy_unescape") && resolver(alca, f_.free, "curl_free") &&
        resolver(alca, f_.slist_append, "curl_slist_append") &&
        resolver(alca, f_.slist_free_all, "curl_slist_free_all") && resolver(alca, f_.url, "curl_url") &&
        resolver(alca, f_.url_cleanup, "curl_url_cleanup") && resolver(alca, f_.url_dup, "curl_url_dup") &&
        resolver(alca, f_.url_get, "curl_url_get") && resolver(alca, f_.url_set, "curl_url_set") &&
        resolver(alca, f_.url_strerror, "curl_url_strerror");
    // A library without one of them is too old or not libcurl: keep it loaded
    // (unloading a half-used library is riskier than the mapping) but unused.
    carregada_ = todas;
  }

  template <class F>
  bool resolver(void* alca, F& f, const char* simbolo) {
    f = reinterpret_cast<F>(dlsym(alca, simbolo));
    if (!f) falha_ = std::string("libcurl nao carregada: sem ") + simbolo + " em " + nome_;
    return f != nullptr;
  }

  std::string nome_;
  std::once_flag uma_vez_;
  bool carregada_ = false;
  std::string falha_;
  Funcoes f_{};
};

Biblioteca& padrao() {
  // Never destroyed: a command thread may still call in while the process ends.
  static Biblioteca* b = new Biblioteca(kBibliotecaCurl);
  return *b;
}

std::atomic<Biblioteca*> trocada{nullptr};

Biblioteca& atual() {
  Biblioteca* b = trocada.load(std::memory_order_acquire);
  return b ? *b : padrao();
}

const Funcoes* funcoes() { return atual().funcoes(); }

}  // namespace

bool curl_carregada() { return funcoes() != nullptr; }

std::optional<std::string> falha_ao_carregar_a_curl() {
  if (curl_carregada()) return std::nullopt;
  return std::string(atual().falha());
}

OutraBibliotecaCurl::OutraBibliotecaCurl(std::string nome) : anterior_(nullptr), propria_(new Biblioteca(nome)) {
  anterior_ = trocada.exchange(static_cast<Biblioteca*>(propria_));
}

OutraBibliotecaCurl::~OutraBibliotecaCurl() {
  trocada.store(static_cast<Biblioteca*>(anterior_));
  delete static_cast<Biblioteca*>(propria_);
}

}  // namespace orvan::plataforma

using orvan::plataforma::funcoes;

// Failures are reported as libcurl reports them: a null handle or list,
// CURLE_FAILED_INIT, CURLUE_BAD_HANDLE (the only handle there can be is null).
extern "C" {

ORVAN_CURL_OCULTA CURLcode curl_global_init(long flags) {
  const auto* f = funcoes();
  return f ? f->global_init(flags) : CURLE_FAILED_INIT;
}

ORVAN_CURL_OCULTA CURL* curl_easy_init() {
  const auto* f = funcoes();
  return f ? f->easy_init() : nullptr;
}

ORVAN_CURL_OCULTA void curl_easy_cleanup(CURL* curl) {
  if (const auto* f = funcoes()) f->easy_cleanup(curl);
}

ORVAN_CURL_OCULTA void curl_easy_reset(CURL* curl) {
  if (const auto* f = funcoes()) f->easy_reset(curl);
}

// The third argument's type follows from the option's number range, as
// libcurl reads it.
ORVAN_CURL_OCULTA CURLcode curl_easy_setopt(CURL* curl, CURLoption opcao, ...) {
  const auto* f = funcoes();
  if (!f) return CURLE_FAILED_INIT;
  using QualquerFuncao = void (*)();
  va_list va;
  va_start(va, opcao);
  CURLcode r;
  if (opcao < CURLOPTTYPE_OBJECTPOINT)
    r = f->easy_setopt(curl, opcao, va_arg(va, long));
  else if (opcao < CURLOPTTYPE_FUNCTIONPOINT)
    r = f->easy_setopt(curl, opcao, va_arg(va, void*));
  else if (opcao < CURLOPTTYPE_OFF_T)
    r = f->easy_setopt(curl, opcao, va_arg(va, QualquerFuncao));
  else if (opcao < CURLOPTTYPE_BLOB)
    r = f->easy_setopt(curl, opcao, va_arg(va, curl_off_t));
  else
    r = f->easy_setopt(curl, opcao, va_arg(va, curl_blob*));
  va_end(va);
  return r;
}

// The third argument points at the type CURLINFO_TYPEMASK names.
ORVAN_CURL_OCULTA CURLcode curl_easy_getinfo(CURL* curl, CURLINFO info, ...) {
  const auto* f = funcoes();
  if (!f) return CURLE_FAILED_INIT;
  va_list va;
  va_start(va, info);
  CURLcode r;
  switch (info & CURLINFO_TYPEMASK) {
    case CURLINFO_STRING:
      r = f->easy_getinfo(curl, info, va_arg(va, char**));
      break;
    case CURLINFO_LONG:
      r = f->easy_getinfo(curl, info, va_arg(va, long*));
      break;
    case CURLINFO_DOUBLE:
      r = f->easy_getinfo(curl, info, va_arg(va, double*));
      break;
    case CURLINFO_SLIST:  // also CURLINFO_PTR: a pointer to a pointer
      r = f->easy_getinfo(curl, info, va_arg(va, void**));
      break;
    case CURLINFO_SOCKET:
      r = f->easy_getinfo(curl, info, va_arg(va, curl_socket_t*));
      break;
    case CURLINFO_OFF_T:
      r = f->easy_getinfo(curl, info, va_arg(va, curl_off_t*));
      break;
    default:
      r = CURLE_UNKNOWN_OPTION;  // libcurl's answer to a type it does not know
  }
  va_end(va);
  return r;
}

ORVAN_CURL_OCULTA CURLcode curl_easy_perform(CURL* curl) {
  const auto* f = funcoes();
  return f ? f->easy_perform(curl) : CURLE_FAILED_INIT;
}

ORVAN_CURL_OCULTA const char* curl_easy_strerror(CURLcode codigo) {
  const auto* f = funcoes();
  return f ? f->easy_strerror(codigo) : orvan::plataforma::atual().falha();
}

ORVAN_CURL_OCULTA char* curl_easy_unescape(CURL* curl, const char* texto, int tamanho, int* saida) {
  const auto* f = funcoes();
  return f ? f->easy_unescape(curl, texto, tamanho, saida) : nullptr;
}

ORVAN_CURL_OCULTA void curl_free(void* p) {
  // Without the library nothing was allocated by it: p is null.
  if (const auto* f = funcoes()) f->free(p);
}

ORVAN_CURL_OCULTA curl_slist* curl_slist_append(curl_slist* lista, const char* texto) {
  const auto* f = funcoes();
  return f ? f->slist_append(lista, texto) : nullptr;
}

ORVAN_CURL_OCULTA void curl_slist_free_all(curl_slist* lista) {
  if (const auto* f = funcoes()) f->slist_free_all(lista);
}

ORVAN_CURL_OCULTA CURLU* curl_url() {
  const auto* f = funcoes();
  return f ? f->url() : nullptr;
}

ORVAN_CURL_OCULTA void curl_url_cleanup(CURLU* url) {
  if (const auto* f = funcoes()) f->url_cleanup(url);
}

ORVAN_CURL_OCULTA CURLU* curl_url_dup(CURLU* url) {
  const auto* f = funcoes();
  return f ? f->url_dup(url) : nullptr;
}

ORVAN_CURL_OCULTA CURLUcode curl_url_get(CURLU* url, CURLUPart parte, char** saida, unsigned int flags) {
  const auto* f = funcoes();
  return f ? f->url_get(url, parte, saida, flags) : CURLUE_BAD_HANDLE;
}

ORVAN_CURL_OCULTA CURLUcode curl_url_set(CURLU* url, CURLUPart parte, const char* texto, unsigned int flags) {
  const auto* f = funcoes();
  return f ? f->url_set(url, parte, texto, flags) : CURLUE_BAD_HANDLE;
}

ORVAN_CURL_OCULTA const char* curl_url_strerror(CURLUcode codigo) {
  const auto* f = funcoes();
  return f ? f->url_strerror(codigo) : orvan::plataforma::atual().falha();
}

}  // extern "C"

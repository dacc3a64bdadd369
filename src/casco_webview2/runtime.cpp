/*
 * Chooses a WebView2 runtime and wraps its entry point in a Runtime whose criar starts an
 * environment. runtime_instalado asks pelo_carregador first and falls back to pela_rota_embutida
 * only when the loader DLL is absent. The built-in route gets a folder from procurar_runtime,
 * either the fixed one or one filed in the registry, and loads the DLL inside it. Both routes
 * refuse a version they can read that is below kVersaoMinima.
 */
#include "casco_webview2/runtime.hpp"

#include <cwchar>

#include "casco_webview2/com.hpp"
#include "plataforma/pastas.hpp"
#include "plataforma/windows/texto_largo.hpp"

namespace orvan::casco_webview2 {

namespace fs = std::filesystem;

namespace {

using plataforma::para_utf8;

constexpr char kDesconhecida[] = "desconhecida";
// Far above any real folder path; a longer value is not a runtime's.
constexpr DWORD kMaiorValor = 32 * 1024;

std::string texto(const fs::path& p) { return para_utf8(p.wstring()); }

// Nine digits at most keep std::stoul and the uint32_t in ler_versao from overflowing: 999999999
// fits, while a ten-digit part could exceed 4294967295.
bool so_digitos(std::string_view parte) {
  if (parte.empty() || parte.size() > 9) return false;
  for (char c : parte)
    if (c < '0' || c > '9') return false;
  return true;
}

// Empty parts are kept, so "1..2" gives "1", "" and "2", and so_digitos can refuse the gap. The
// views point into the caller's text, which must outlive them.
std::vector<std::string_view> partes(std::string_view s) {
  std::vector<std::string_view> saida;
  for (;;) {
    const auto ponto = s.find('.');
    saida.push_back(s.substr(0, ponto));
    if (ponto == std::string_view::npos) return saida;
    s.remove_prefix(ponto + 1);
  }
}

// The leading "a.b.c.d" of what the loader says ("131.0.2903.99 beta").
std::optional<std::string> versao_no_inicio(std::string_view s) {
  // Without a space, find gives npos and the whole text is kept.
  s = s.substr(0, s.find(' '));
  if (!ler_versao(s)) return std::nullopt;
  return std::string(s);
}

// A trailing slash would make filename() empty and hide the version in the folder's name. A bare
// "C:\" becomes "C:", which is not absolute, so callers reject it.
fs::path sem_barras_no_fim(const fs::path& p) {
  std::wstring s = p.wstring();
  while (s.size() > 1 && (s.back() == L'\\' || s.back() == L'/')) s.pop_back();
  return s;
}

// A REG_SZ value in the 32-bit view, where EdgeUpdate writes.
std::optional<std::wstring> ler_valor(HKEY raiz, const std::wstring& caminho, const wchar_t* nome) {
  HKEY chave = nullptr;
  if (::RegOpenKeyExW(raiz, caminho.c_str(), 0, KEY_QUERY_VALUE | KEY_WOW64_32KEY, &chave) != ERROR_SUCCESS)
    return std::nullopt;
  // Closes the key on every return below.
  struct Fecha {
    HKEY k;
    ~Fecha() { ::RegCloseKey(k); }
  } fecha{chave};
  // The first call only asks for the size in bytes, the second reads the text. If the value grows
  // in between, the second call fails and the value counts as absent.
  DWORD tamanho = 0;
  if (::RegGetValueW(chave, nullptr, nome, RRF_RT_REG_SZ, nullptr, nullptr, &tamanho) != ERROR_SUCCESS ||
      tamanho > kMaiorValor)
    return std::nullopt;
  // One spare character beyond the reported size: 22 bytes (ten characters and the terminator)
  // give a buffer of 12.
  std::wstring valor(tamanho / sizeof(wchar_t) + 1, L'\0');
  tamanho = static_cast<DWORD>(valor.size() * sizeof(wchar_t));
  if (::RegGetValueW(chave, nullptr, nome, RRF_RT_REG_SZ, nullptr, valor.data(), &tamanho) != ERROR_SUCCESS)
    return std::nullopt;
  // Drops the terminator and the spare zeros, which would otherwise stay in the string and spoil
  // the path built from it.
  valor.resize(::wcsnlen(valor.data(), valor.size()));
  return valor;
}

bool tem_a_dll(const fs::path& pasta) {
  // With an error_code, a folder that cannot be read counts as having no DLL instead of throwing.
  std::error_code e;
  return fs::is_regular_file(dll_do_runtime(pasta), e);
}

Resultado<RuntimeAchado> na_pasta_fixa(const fs::path& dada) {
  const fs::path pasta = sem_barras_no_fim(dada);
  if (!pasta.is_absolute())
    return erro("o WebView2 de WEBVIEW2_BROWSER_EXECUTABLE_FOLDER nao esta num caminho absoluto: " + texto(dada));
  if (!tem_a_dll(pasta))
    return erro("o WebView2 de WEBVIEW2_BROWSER_EXECUTABLE_FOLDER nao tem " + texto(dll_do_runtime(pasta)));
  RuntimeAchado achado{pasta, "fixo", kDesconhecida, 1};
  // A name that tells no version is accepted as "desconhecida" and skips the age check. The inner
  // dereference holds because versao_no_nome returns only text that ler_versao accepts.
  if (auto versao = versao_no_nome(texto(pasta.filename()))) {
    if (antiga(*ler_versao(*versao))) return erro(texto_do_runtime_antigo(*versao));
    achado.versao = *versao;
  }
  return achado;
}

// WebView2Loader.dll, only beside the executable or in System32 (never the
// working folder). Nothing when it is not there.
Resultado<std::optional<Runtime>> pelo_carregador() {
  HMODULE m = ::LoadLibraryExW(L"WebView2Loader.dll", nullptr,
                               LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (!m) {
    const DWORD codigo = ::GetLastError();
    // Only an absent loader gives the empty optional that lets the built-in route run; any other
    // failure to load is reported and ends the search.
    if (codigo == ERROR_MOD_NOT_FOUND || codigo == ERROR_FILE_NOT_FOUND) return std::optional<Runtime>();
    return erro("o WebView2Loader.dll ao lado do launcher nao carregou: " + plataforma::texto_do_erro_windows(codigo));
  }
  auto* criar = reinterpret_cast<CriarAmbiente>(
      reinterpret_cast<void*>(::GetProcAddress(m, "CreateCoreWebView2EnvironmentWithOptions")));
  if (!criar) return erro("o WebView2Loader.dll nao tem CreateCoreWebView2EnvironmentWithOptions");
  // The module stays loaded, since criar keeps a pointer into it and may be called long after this
  // returns.
  Runtime r{
      "WebView2Loader.dll", "escolhido pelo WebView2Loader.dll", kDesconhecida,
      [criar](LPCWSTR dados, wv2::ICriacaoDoAmbiente* ao_criar) { return criar(nullptr, dados, nullptr, ao_criar); }};
  // The version is only for the log and the minimum: a loader without it
  // (or that cannot tell) still gets its chance to start the runtime.
  if (auto* versao = reinterpret_cast<VersaoDisponivel>(
          reinterpret_cast<void*>(::GetProcAddress(m, "GetAvailableCoreWebView2BrowserVersionString")))) {
    TextoDoCom dita;
    const HRESULT h = versao(nullptr, dita.saida());
    // This code is the loader's way of saying that no runtime is installed. Other failures leave
    // the version "desconhecida" and the route usable.
    if (h == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)) return erro(kSemRuntime);
    if (SUCCEEDED(h)) {
      if (auto v = versao_no_inicio(dita.utf8())) {
        if (antiga(*ler_versao(*v))) return erro(texto_do_runtime_antigo(*v));
        r.versao = *v;
      }
    }
  }
  return std::optional<Runtime>(std::move(r));
}

Resultado<Runtime> pela_rota_embutida() {
  auto achado = procurar_runtime(plataforma::pasta_da_variavel(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER"));
  if (!achado) return erro(achado.erro());
  // By full path only; its own DLLs resolve beside it.
  const fs::path dll = dll_do_runtime(achado->pasta);
  HMODULE m = ::LoadLibraryExW(dll.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (!m)
    return erro("o WebView2 em " + texto(dll) +
                " nao carregou: " + plataforma::texto_do_erro_windows(::GetLastError()));
  auto* criar = reinterpret_cast<CriarAmbienteInterno>(
      reinterpret_cast<void*>(::GetProcAddress(m, "CreateWebViewEnvironmentWithOptionsInternal")));
  if (!criar) return erro("o WebView2 em " + texto(dll) + " nao tem CreateWebViewEnvironmentWithOptionsInternal");
  // The pointer and the type are captured by value, because achado is gone by the time criar runs.
  return Runtime{"carregador embutido", achado->canal, achado->versao,
                 [criar, tipo = achado->tipo](LPCWSTR dados, wv2::ICriacaoDoAmbiente* ao_criar) {
                   return criar(TRUE, tipo, dados, nullptr, ao_criar);
                 }};
}

}  // namespace

std::string texto_do_runtime_antigo(const std::string& versao) {
  return "o Microsoft Edge WebView2 Runtime deste computador (versao " + versao + ") e mais antigo que o " +
         kVersaoMinima +
         " de que o launcher precisa; atualize o WebView2 Runtime pelo site da Microsoft e abra o launcher de novo";
}

std::optional<Versao> ler_versao(std::string_view s) {
  const auto p = partes(s);
  if (p.size() != 4) return std::nullopt;
  Versao v{};
  for (size_t i = 0; i < 4; ++i) {
    if (!so_digitos(p[i])) return std::nullopt;
    v[i] = static_cast<uint32_t>(std::stoul(std::string(p[i])));
  }
  return v;
}

std::optional<std::string> versao_no_nome(std::string_view nome) {
  if (ler_versao(nome)) return std::string(nome);
  const auto p = partes(nome);
  // Slides a window of four parts along the name: in
  // "Microsoft.WebView2.FixedVersionRuntime.131.0.2903.99.x64" the first match is at i = 3.
  // Writing i + 4 <= size avoids the unsigned wrap that size - 4 would have on a short name.
  for (size_t i = 0; i + 4 <= p.size(); ++i) {
    if (!so_digitos(p[i]) || !so_digitos(p[i + 1]) || !so_digitos(p[i + 2]) || !so_digitos(p[i + 3])) continue;
    return std::string(p[i]) + "." + std::string(p[i + 1]) + "." + std::string(p[i + 2]) + "." + std::string(p[i + 3]);
  }
  return std::nullopt;
}

bool antiga(const Versao& versao) { return versao < *ler_versao(kVersaoMinima); }

fs::path dll_do_runtime(const fs::path& pasta) { return pasta / L"EBWebView" / L"x64" / L"EmbeddedBrowserWebView.dll"; }

Resultado<RuntimeAchado> procurar_runtime(const std::optional<fs::path>& pasta_fixa, const OndeProcurar& onde) {
  // A given fixed folder is final: if it is unusable its error is returned and the registry is not
  // searched.
  if (pasta_fixa) return na_pasta_fixa(*pasta_fixa);
  std::optional<std::string> velha;  // the first one refused for its age
  // Channels are the outer loop, so a per-user Stable wins over a per-machine Beta.
  for (const Canal& canal : kCanais) {
    for (HKEY raiz : onde.raizes) {
      auto valor = ler_valor(raiz, onde.chave + canal.codigo, L"EBWebView");
      if (!valor || valor->empty()) continue;
      const fs::path pasta = sem_barras_no_fim(*valor);
      if (!pasta.is_absolute()) continue;
      const std::string nome = texto(pasta.filename());
      auto versao = ler_versao(nome);
      // Entries with no plain version name or no DLL are passed over silently, as a registry entry
      // may outlive its files.
      if (!versao || !tem_a_dll(pasta)) continue;
      // An old runtime does not end the search, as a later root or channel may hold a newer one.
      // It is remembered so that the final error asks for an update rather than an installation.
      if (antiga(*versao)) {
        if (!velha) velha = nome;
        continue;
      }
      return RuntimeAchado{pasta, canal.nome, nome, 0};
    }
  }
  if (velha) return erro(texto_do_runtime_antigo(*velha));
  return erro(kSemRuntime);
}

std::string linha_da_rota(const Runtime& runtime) {
  return "[janela] WebView2 pelo " + runtime.rota + ", canal " + runtime.canal + ", versao " + runtime.versao;
}

Resultado<Runtime> runtime_instalado() {
  auto carregador = pelo_carregador();
  if (!carregador) return erro(carregador.erro());
  // Moves the Runtime out of the optional inside the result; both are local and not used again.
  if (*carregador) return std::move(**carregador);
  return pela_rota_embutida();
}

}  // namespace orvan::casco_webview2

// The stand-in runtime's entry points, its control file, its record and the
// queue of work on the window thread.
#include "runtime_falso/runtime_falso.hpp"

#include <objbase.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>

namespace orvan::teste::runtime_falso {

namespace {

// A value that does not fit makes the call return the size it needs, so it is treated like an
// unset one and gives an empty string.
std::string variavel(const char* nome) {
  char valor[1024];
  const DWORD n = ::GetEnvironmentVariableA(nome, valor, sizeof valor);
  return n > 0 && n < sizeof valor ? std::string(valor, n) : std::string();
}

// Reads "8007139f 2" as that HRESULT for two attempts; "sempre" becomes 0, which means every
// attempt. A missing or malformed number throws from stoul or stoi.
Falha ler_falha(std::istringstream& linha) {
  Falha f;
  std::string resultado, vezes;
  linha >> resultado >> vezes;
  f.resultado = static_cast<HRESULT>(std::stoul(resultado, nullptr, 16));
  f.vezes = vezes == "sempre" ? 0 : std::stoi(vezes);
  f.ativa = true;
  return f;
}

Controle ler_controle() {
  Controle c;
  std::ifstream arquivo(std::filesystem::path(largo(variavel("ORVAN_RUNTIME_FALSO"))));
  for (std::string texto; std::getline(arquivo, texto);) {
    // The file is read in text lines that may end in CR LF; a CR left here would become part of
    // the path or of a step's text.
    if (!texto.empty() && texto.back() == '\r') texto.pop_back();
    std::istringstream linha(texto);
    std::string primeira;
    linha >> primeira;
    if (primeira.empty() || primeira[0] == '#') continue;
    if (primeira == "registro") {
      linha >> std::ws;
      std::getline(linha, c.registro);
    } else if (primeira == "versao") {
      linha >> c.versao;
    } else if (primeira == "falhar_ambiente") {
      c.ambiente = ler_falha(linha);
    } else if (primeira == "falhar_controlador") {
      c.controlador = ler_falha(linha);
    } else {  // "<page> <action> <rest>"
      // The line main chamar abrir {"a":1} adds to page main a step with acao chamar and resto
      // abrir {"a":1}. Steps keep the file's order, and a step with nothing after its action has
      // an empty resto.
      Passo p;
      linha >> p.acao >> std::ws;
      std::getline(linha, p.resto);
      c.paginas[primeira].push_back(std::move(p));
    }
  }
  return c;
}

// A message-only window of the thread that first asked for an environment.
constexpr UINT kTrabalho = WM_APP + 7;
// Created once and kept; work sent to it runs when its thread dispatches messages.
HWND g_fila = nullptr;

LRESULT CALLBACK procedimento(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m != kTrabalho) return ::DefWindowProcW(h, m, w, l);
  // Takes back the function that postar allocated, so it is freed even if the call throws.
  std::unique_ptr<std::function<void()>> f(reinterpret_cast<std::function<void()>*>(l));
  (*f)();
  return 0;
}

void criar_fila() {
  // Later calls keep the first window. Its messages go to the thread that created it, so the first
  // call decides where all posted work runs.
  if (g_fila) return;
  WNDCLASSW classe{};
  classe.lpfnWndProc = procedimento;
  classe.hInstance = ::GetModuleHandleW(nullptr);
  classe.lpszClassName = L"orvan-runtime-falso-fila";
  ::RegisterClassW(&classe);
  g_fila =
      ::CreateWindowExW(0, classe.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, classe.hInstance, nullptr);
}

// Passing the address of a function in this DLL finds the DLL's own module and not the
// executable's. The reference count is left alone so that the lookup does not keep the DLL loaded.
std::wstring caminho_deste_modulo() {
  HMODULE m = nullptr;
  ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&caminho_deste_modulo), &m);
  wchar_t caminho[MAX_PATH];
  const DWORD n = ::GetModuleFileNameW(m, caminho, MAX_PATH);
  return std::wstring(caminho, n);
}

}  // namespace

const Controle& controle() {
  // Read on first use and then kept: changing the file or the variable afterwards has no effect in
  // this load of the DLL.
  static const Controle c = ler_controle();
  return c;
}

void registrar(Json linha) {
  static std::mutex trava;
  // Keeps lines written from different threads from mixing.
  std::lock_guard t(trava);
  if (controle().registro.empty()) return;
  // Opened per line: the launcher ends with _Exit.
  std::ofstream arquivo(std::filesystem::path(largo(controle().registro)), std::ios::app | std::ios::binary);
  // Invalid UTF-8 is written as the replacement character; the default handling would throw.
  arquivo << linha.dump(-1, ' ', false, Json::error_handler_t::replace) << "\n";
}

void postar(std::function<void()> f) {
  // Ownership passes with the message to procedimento. Without a window, or when posting fails,
  // the work is deleted here and never runs.
  auto* trabalho = new std::function<void()>(std::move(f));
  if (!g_fila || !::PostMessageW(g_fila, kTrabalho, 0, reinterpret_cast<LPARAM>(trabalho))) delete trabalho;
}

std::string hexa(HRESULT h) {
  char texto[16];
  std::snprintf(texto, sizeof texto, "0x%08lx", static_cast<unsigned long>(h));
  return texto;
}

std::string utf8(LPCWSTR texto) {
  if (!texto) return {};
  // The length -1 counts the terminator: "ab" gives n = 3 and a string of 2, and the second call
  // puts the final zero over the string's own.
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, texto, -1, nullptr, 0, nullptr, nullptr);
  std::string s(n > 0 ? n - 1 : 0, '\0');
  if (n > 1) ::WideCharToMultiByte(CP_UTF8, 0, texto, -1, s.data(), n, nullptr, nullptr);
  return s;
}

std::wstring largo(const std::string& texto) {
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, texto.data(), static_cast<int>(texto.size()), nullptr, 0);
  std::wstring s(n, L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, texto.data(), static_cast<int>(texto.size()), s.data(), n);
  return s;
}

LPWSTR copia_do_com(const std::string& texto) {
  const std::wstring w = largo(texto);
  // One unit more than the text, for the terminator that the copy below includes. Null when the
  // allocation fails.
  auto* p = static_cast<LPWSTR>(::CoTaskMemAlloc((w.size() + 1) * sizeof(wchar_t)));
  if (p) std::copy(w.c_str(), w.c_str() + w.size() + 1, p);
  return p;
}

// contar("ambiente") uses the variable ORVAN_RUNTIME_FALSO_ambiente: unset gives 1, then "1" gives
// 2. Reading and writing are separate steps without a lock, so calls should come from one thread.
int contar(const char* nome) {
  const std::string chave = std::string("ORVAN_RUNTIME_FALSO_") + nome;
  const std::string antes = variavel(chave.c_str());
  const int n = (antes.empty() ? 0 : std::atoi(antes.c_str())) + 1;
  ::SetEnvironmentVariableA(chave.c_str(), std::to_string(n).c_str());
  return n;
}

HRESULT entrar(const char* entrada, Json detalhes, LPCWSTR pasta_de_dados, wv2::ICriacaoDoAmbiente* ao_criar) {
  // The queue must exist before criar_ambiente posts to it. The call is recorded even when the
  // missing handler makes it fail.
  criar_fila();
  detalhes["o"] = "entrada";
  detalhes["nome"] = entrada;
  detalhes["dll"] = utf8(caminho_deste_modulo().c_str());
  detalhes["dados"] = utf8(pasta_de_dados);
  registrar(std::move(detalhes));
  if (!ao_criar) return E_POINTER;
  return criar_ambiente(entrada, pasta_de_dados, ao_criar);
}

}  // namespace orvan::teste::runtime_falso

using namespace orvan::teste::runtime_falso;
using orvan::Json;

// The runtime's own entry point, as the launcher's built-in loader calls it.
extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE
    CreateWebViewEnvironmentWithOptionsInternal(BOOL primeiro, int tipo_de_runtime, PCWSTR pasta_de_dados,
                                                IUnknown* opcoes, wv2::ICriacaoDoAmbiente* ao_criar) {
  return entrar("CreateWebViewEnvironmentWithOptionsInternal",
                Json{{"primeiro", primeiro != FALSE}, {"tipo", tipo_de_runtime}, {"opcoes", opcoes != nullptr}},
                pasta_de_dados, ao_criar);
}

// The loader DLL's entry points: the same DLL copied as WebView2Loader.dll.
extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE
    CreateCoreWebView2EnvironmentWithOptions(PCWSTR pasta_do_navegador, PCWSTR pasta_de_dados, IUnknown* opcoes,
                                             wv2::ICriacaoDoAmbiente* ao_criar) {
  return entrar("CreateCoreWebView2EnvironmentWithOptions",
                Json{{"navegador", utf8(pasta_do_navegador)}, {"opcoes", opcoes != nullptr}}, pasta_de_dados, ao_criar);
}

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE
    GetAvailableCoreWebView2BrowserVersionString(PCWSTR pasta_do_navegador, LPWSTR* versao) {
  // Recorded before the pointer is checked, so a call with a null pointer shows up too.
  registrar(Json{{"o", "versao_pedida"}, {"navegador", utf8(pasta_do_navegador)}});
  if (!versao) return E_POINTER;
  *versao = copia_do_com(controle().versao);
  return *versao ? S_OK : E_OUTOFMEMORY;
}

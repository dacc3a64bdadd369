#pragma once
// Finding the WebView2 runtime and the entry point that creates its
// environment. Two routes: Microsoft's WebView2Loader.dll when it sits beside
// the executable (or in System32), else our own built-in loader, which finds
// the installed runtime in the registry (or the fixed-version folder named by
// WEBVIEW2_BROWSER_EXECUTABLE_FOLDER) and calls the runtime's DLL directly.
#include <windows.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/resultado.hpp"
#include "casco_webview2/webview2.hpp"

namespace orvan::casco_webview2 {

// The oldest runtime with every interface the shell calls: the newest of them,
// ICoreWebView2Settings6, came with SDK 1.0.992.28, which asks for this runtime.
inline constexpr char kVersaoMinima[] = "94.0.992.31";

// What the player is told (and the log says) when no runtime is installed.
inline constexpr const char* kSemRuntime =
    "o Microsoft Edge WebView2 Runtime nao esta instalado neste computador, e o launcher precisa dele para abrir "
    "as janelas; instale o WebView2 Runtime (Evergreen) pelo site da Microsoft e abra o launcher de novo";
// ... and when the one installed is older than kVersaoMinima.
std::string texto_do_runtime_antigo(const std::string& versao);

// A runtime version: four decimal parts, compared part by part.
using Versao = std::array<uint32_t, 4>;
// Exactly "a.b.c.d" (digits only, at most 9 per part).
std::optional<Versao> ler_versao(std::string_view texto);
// The version a folder's name tells: the whole name, or the first run of four
// such parts inside it ("Microsoft.WebView2.FixedVersionRuntime.131.0.2903.99.x64").
std::optional<std::string> versao_no_nome(std::string_view nome);
bool antiga(const Versao& versao);

// The runtime's channels, in the order they are preferred, by the product
// code EdgeUpdate files them under.
struct Canal {
  const char* nome;
  const wchar_t* codigo;
};
inline constexpr std::array<Canal, 4> kCanais{{
    {"Stable", L"{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"},
    {"Beta", L"{2CD8A007-E189-409D-A2C8-9AF4EF3C72AA}"},
    {"Dev", L"{0D50BFEC-CD6A-4F9A-964C-C7416E3ACB10}"},
    {"Canary", L"{65C35B14-6C1D-4122-AC46-7148CC9D6497}"},
}};

// Where the built-in route reads the installed runtimes: the string value
// "EBWebView" (the runtime's version folder) under <chave><codigo do canal>,
// in the 32-bit view, per machine then per user. Tests point it elsewhere.
struct OndeProcurar {
  std::vector<HKEY> raizes{HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER};
  std::wstring chave = L"Software\\Microsoft\\EdgeUpdate\\ClientState\\";
};

// A runtime the built-in route can start.
struct RuntimeAchado {
  std::filesystem::path pasta;  // the version folder (or the fixed-version folder)
  std::string canal;            // a channel's name, or "fixo"
  std::string versao;           // "a.b.c.d", or "desconhecida" for a fixed folder whose name says none
  int tipo = 0;                 // the entry point's runtime type: 0 installed, 1 fixed-version folder
};
// The runtime's own DLL inside a version folder (x86-64 only).
std::filesystem::path dll_do_runtime(const std::filesystem::path& pasta);
// `pasta_fixa` (WEBVIEW2_BROWSER_EXECUTABLE_FOLDER) wins when given; else the
// first channel, per machine then per user, whose folder holds the DLL and
// whose version is not older than kVersaoMinima.
Resultado<RuntimeAchado> procurar_runtime(const std::optional<std::filesystem::path>& pasta_fixa,
                                          const OndeProcurar& onde = {});

// How the environment is made, and what the route line says of it.
struct Runtime {
  std::string rota;    // "WebView2Loader.dll" or "carregador embutido"
  std::string canal;   // see RuntimeAchado, or "escolhido pelo WebView2Loader.dll"
  std::string versao;  // "a.b.c.d" or "desconhecida"
  // Starts creating an environment with its user data in `pasta_de_dados`;
  // the answer comes to `ao_criar`. May be called again for a new environment.
  std::function<HRESULT(LPCWSTR pasta_de_dados, wv2::ICriacaoDoAmbiente* ao_criar)> criar;
};
// "[janela] WebView2 pelo <rota>, canal <canal>, versao <versao>".
std::string linha_da_rota(const Runtime& runtime);

// The loader DLL when it is there, else the built-in route; or why the
// launcher cannot start.
Resultado<Runtime> runtime_instalado();

}  // namespace orvan::casco_webview2

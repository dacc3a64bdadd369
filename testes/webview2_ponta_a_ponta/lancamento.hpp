#pragma once
// The launcher under Wine against the stand-in WebView2 runtime
// (testes/apoio/runtime_falso): its install into the tests' prefix, one run
// of a launcher with a control file, and what the run left.
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "apoio/pasta_temporaria.hpp"
#include "base/json.hpp"

namespace orvan::teste {

inline constexpr char kVersaoDoRuntime[] = "131.0.2903.99";
inline constexpr wchar_t kCanalEstavel[] = L"{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";

// The stand-in installed as the Evergreen runtime installs itself: the version
// folder with EBWebView\x64\EmbeddedBrowserWebView.dll under Program Files
// (x86), and the value EBWebView naming it under the channel's ClientState
// key in the 32-bit registry view. Removed again at the end.
class RuntimeInstalado {
 public:
  explicit RuntimeInstalado(HKEY raiz = HKEY_LOCAL_MACHINE, const wchar_t* canal = kCanalEstavel,
                            std::string versao = kVersaoDoRuntime, bool com_dll = true);
  ~RuntimeInstalado();
  RuntimeInstalado(const RuntimeInstalado&) = delete;
  RuntimeInstalado& operator=(const RuntimeInstalado&) = delete;
  // The version folder (what the registry value names).
  const std::filesystem::path& pasta() const { return pasta_; }

 private:
  HKEY raiz_;
  std::wstring chave_;
  std::filesystem::path raiz_da_pasta_, pasta_;
};

// Removes every runtime install the registry shows (the four channels, per
// machine and per user) and the runtimes' folder: a run killed half-way must
// not leave the next one a runtime it did not install.
void limpar_runtimes();

// A fixed-version runtime: the same layout in a folder of the test's own.
std::filesystem::path instalar_versao_fixa(const std::filesystem::path& onde);

struct Lancamento {
  std::string programa = "orvan-launcher";  // a program of ORVAN_BIN
  std::string controle;                     // the page lines and failures for the stand-in
  bool carregador_ao_lado = false;          // the stand-in copied as WebView2Loader.dll beside the exe
  std::map<std::string, std::optional<std::string>> ambiente{};
  std::vector<std::pair<std::filesystem::path, std::string>> arquivos_ao_lado{};  // copied beside the exe: from, name
  std::map<std::string, std::string> textos_ao_lado{};                            // written beside the exe: name, text
};

struct Execucao {
  std::optional<int> codigo;           // none: still running after the time allowed (then killed)
  std::optional<std::string> caixa;    // the message box's text, when one appeared (and was answered)
  std::vector<Json> registro;          // the stand-in's record, line by line
  std::string log;                     // launcher.log
  std::filesystem::path pasta_do_exe;  // where the launcher ran from

  // The record lines with "o" equal to `o` (and, when given, "vista").
  std::vector<Json> linhas(const std::string& o, const std::string& vista = "") const;
  // Index of the first record line matching, or npos.
  size_t indice(const std::string& o, const std::string& vista = "", const Json& com = Json::object()) const;
  // The answer envelope of the call `nome` in `vista`.
  std::optional<Json> resposta(const std::string& vista, const std::string& nome) const;
  size_t vezes_no_log(const std::string& trecho) const;
};

// Runs the launcher in a folder of `pasta` until it ends, answering its
// message box when one appears.
Execucao lancar(const PastaTemporaria& pasta, const Lancamento& l,
                std::chrono::seconds prazo = std::chrono::seconds(90));

}  // namespace orvan::teste

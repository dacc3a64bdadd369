#include <shlobj.h>

#include <sstream>

#include "apoio/processo_filho.hpp"
#include "lancamento.hpp"
#include "plataforma/windows/texto_largo.hpp"

namespace orvan::teste {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

fs::path programas_x86() {
  PWSTR p = nullptr;
  fs::path pasta = "C:\\Program Files (x86)";
  // Assigning to the path copies the string, so the buffer can be freed right after; if the call
  // fails, the literal above stands.
  if (SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_ProgramFilesX86, 0, nullptr, &p))) pasta = p;
  ::CoTaskMemFree(p);
  return pasta;
}

void instalar_dll(const fs::path& versao) {
  fs::create_directories(versao / "EBWebView" / "x64");
  fs::copy_file(ORVAN_RUNTIME_FALSO, versao / "EBWebView" / "x64" / "EmbeddedBrowserWebView.dll",
                fs::copy_options::overwrite_existing);
}

// Where a channel's install names its folder (the value EBWebView).
std::wstring chave_do_canal(const wchar_t* canal) {
  return std::wstring(L"Software\\Microsoft\\EdgeUpdate\\ClientState\\") + canal;
}

// The message box of process `pid` (a dialog titled "Orvan"), if one is up.
HWND caixa_de(DWORD pid) {
  // Another process may show a box with the same class and title, so the search goes on from each
  // match until the owner's pid fits.
  for (HWND h = ::FindWindowW(L"#32770", L"Orvan"); h; h = ::FindWindowExW(nullptr, h, L"#32770", L"Orvan")) {
    DWORD dono = 0;
    ::GetWindowThreadProcessId(h, &dono);
    if (dono == pid) return h;
  }
  return nullptr;
}

}  // namespace

// With com_dll false the registry value is still written but names a folder this constructor never
// creates, which is how an uninstalled runtime's leftover is played.
RuntimeInstalado::RuntimeInstalado(HKEY raiz, const wchar_t* canal, std::string versao, bool com_dll)
    : raiz_(raiz), chave_(chave_do_canal(canal)) {
  raiz_da_pasta_ = programas_x86() / "Microsoft" / "EdgeWebView";
  pasta_ = raiz_da_pasta_ / "Application" / versao;
  if (com_dll) instalar_dll(pasta_);
  HKEY chave = nullptr;
  if (::RegCreateKeyExW(raiz_, chave_.c_str(), 0, nullptr, 0, KEY_SET_VALUE | KEY_WOW64_32KEY, nullptr, &chave,
                        nullptr) != ERROR_SUCCESS)
    throw std::runtime_error("RegCreateKeyExW falhou");
  // REG_SZ data is sized in bytes including the terminator: a path of 10 characters is written as
  // (10 + 1) * 2 = 22 bytes.
  const std::wstring valor = pasta_.wstring();
  ::RegSetValueExW(chave, L"EBWebView", 0, REG_SZ, reinterpret_cast<const BYTE*>(valor.c_str()),
                   static_cast<DWORD>((valor.size() + 1) * sizeof(wchar_t)));
  ::RegCloseKey(chave);
}

// Removes the whole EdgeWebView folder, not just this version, so two instances alive at once
// would lose each other's files. The error_code keeps a failed removal from throwing out of the
// destructor.
RuntimeInstalado::~RuntimeInstalado() {
  ::RegDeleteKeyExW(raiz_, chave_.c_str(), KEY_WOW64_32KEY, 0);
  std::error_code e;
  fs::remove_all(raiz_da_pasta_, e);
}

void limpar_runtimes() {
  for (const wchar_t* canal : {L"{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}", L"{2CD8A007-E189-409D-A2C8-9AF4EF3C72AA}",
                               L"{0D50BFEC-CD6A-4F9A-964C-C7416E3ACB10}", L"{65C35B14-6C1D-4122-AC46-7148CC9D6497}"})
    for (HKEY raiz : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER})
      ::RegDeleteKeyExW(raiz, chave_do_canal(canal).c_str(), KEY_WOW64_32KEY, 0);
  std::error_code e;
  fs::remove_all(programas_x86() / "Microsoft" / "EdgeWebView", e);
}

fs::path instalar_versao_fixa(const fs::path& onde) {
  const fs::path pasta = onde / ("Microsoft.WebView2.FixedVersionRuntime." + std::string(kVersaoDoRuntime) + ".x64");
  instalar_dll(pasta);
  return pasta;
}

std::vector<Json> Execucao::linhas(const std::string& o, const std::string& vista) const {
  std::vector<Json> r;
  for (const Json& l : registro)
    if (l.value("o", "") == o && (vista.empty() || l.value("vista", "") == vista)) r.push_back(l);
  return r;
}

// The result is a position in registro, so comparing two results tells which event came first. Not
// found is npos, which is greater than any position: check for it before an order comparison, or a
// missing later event passes as "after".
size_t Execucao::indice(const std::string& o, const std::string& vista, const Json& com) const {
  for (size_t i = 0; i < registro.size(); ++i) {
    const Json& l = registro[i];
    if (l.value("o", "") != o || (!vista.empty() && l.value("vista", "") != vista)) continue;
    bool casa = true;
    for (const auto& [k, v] : com.items()) casa = casa && l.contains(k) && l[k] == v;
    if (casa) return i;
  }
  return std::string::npos;
}

std::optional<Json> Execucao::resposta(const std::string& vista, const std::string& nome) const {
  for (const Json& l : linhas("resposta", vista))
    if (l.value("nome", "") == nome) return l["envelope"];
  return std::nullopt;
}

size_t Execucao::vezes_no_log(const std::string& trecho) const {
  size_t n = 0;
  // Stepping by one character also counts overlapping matches: "aa" is found twice in "aaa".
  for (size_t i = log.find(trecho); i != std::string::npos; i = log.find(trecho, i + 1)) ++n;
  return n;
}

// Needs a fresh folder for each run, because copying the executable over an existing one throws.
Execucao lancar(const PastaTemporaria& pasta, const Lancamento& l, std::chrono::seconds prazo) {
  Execucao e;
  e.pasta_do_exe = pasta / "launcher";
  fs::create_directories(e.pasta_do_exe);
  for (const char* p : {"local", "roaming"}) fs::create_directories(pasta / p);
  const fs::path exe = e.pasta_do_exe / (l.programa + ".exe");
  fs::copy_file(binario(l.programa), exe);
  if (l.carregador_ao_lado) fs::copy_file(ORVAN_RUNTIME_FALSO, e.pasta_do_exe / "WebView2Loader.dll");
  for (const auto& [de, nome] : l.arquivos_ao_lado) fs::copy_file(de, e.pasta_do_exe / nome);
  for (const auto& [nome, texto] : l.textos_ao_lado) gravar_arquivo(e.pasta_do_exe / nome, texto);
  const fs::path registro = pasta / "registro.jsonl";
  gravar_arquivo(pasta / "controle.txt", "registro " + registro.string() + "\n" + l.controle);

  auto ambiente = l.ambiente;
  ambiente["LOCALAPPDATA"] = (pasta / "local").string();
  ambiente["APPDATA"] = (pasta / "roaming").string();
  ambiente["ORVAN_RUNTIME_FALSO"] = (pasta / "controle.txt").string();
  if (!ambiente.count("WEBVIEW2_BROWSER_EXECUTABLE_FOLDER"))
    ambiente["WEBVIEW2_BROWSER_EXECUTABLE_FOLDER"] = std::nullopt;
  {
    ProcessoFilho launcher({exe.string()}, ambiente);
    const auto ate = std::chrono::steady_clock::now() + prazo;
    // Polls in 50 ms slices so a message box can be answered while the process runs; past the
    // deadline codigo stays empty, which tells a hang from an exit code.
    while (!(e.codigo = launcher.esperar_o_processo(50ms)) && std::chrono::steady_clock::now() < ate) {
      if (e.caixa) continue;
      HWND caixa = caixa_de(static_cast<DWORD>(launcher.pid()));
      if (!caixa) continue;
      // The box's text is the static control 0xFFFF of the dialog.
      wchar_t texto[2048] = {};
      ::GetDlgItemTextW(caixa, 0xFFFF, texto, 2048);
      e.caixa = plataforma::para_utf8(texto);
      ::PostMessageW(caixa, WM_COMMAND, IDOK, 0);
    }
  }  // killed here if it still runs
  // Read only after the block above has ended the process, so the record is no longer growing; a
  // run that wrote none gives an empty registro.
  std::istringstream linhas(fs::exists(registro) ? ler_arquivo(registro) : std::string());
  for (std::string linha; std::getline(linhas, linha);)
    if (!linha.empty()) e.registro.push_back(Json::parse(linha, nullptr, false));
  const fs::path log = pasta / "local" / "com.orvan.launcher" / "logs" / "launcher.log";
  if (fs::exists(log)) e.log = ler_arquivo(log);
  return e;
}

}  // namespace orvan::teste

/*
 * Turns a target string into a verb and a wide-character path, then hands both to ShellExecuteExW.
 * The checks in montar_abertura touch neither COM nor the shell, so a refused target comes back
 * with its reason before either is started. abrir_com_o_sistema blocks its caller until the shell
 * call returns.
 */
#include "casco_webview2/abridor.hpp"

#include <windows.h>
// windows.h first
#include <objbase.h>
#include <shellapi.h>

#include <algorithm>

#include "plataforma/windows/texto_largo.hpp"

namespace orvan::casco_webview2 {

namespace {

bool comeca_sem_caixa(const std::string& s, std::string_view prefixo) {
  if (s.size() < prefixo.size()) return false;
  return std::equal(prefixo.begin(), prefixo.end(), s.begin(),
                    [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

// Bytes are taken as unsigned: as signed char, UTF-8 bytes from 0x80 up would be negative and
// count as <= 0x20.
bool tem_controle_ou_espaco(const std::string& s) {
  return std::any_of(s.begin(), s.end(), [](unsigned char c) { return c <= 0x20 || c == 0x7f; });
}

bool letra(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

Resultado<Abertura> montar_abertura(const std::string& alvo) {
  if (alvo.empty()) return erro("nada para abrir");
  if (comeca_sem_caixa(alvo, "https://") || comeca_sem_caixa(alvo, "http://")) {
    const size_t inicio_do_host = alvo.find("//") + 2;
    if (alvo.size() == inicio_do_host) return erro("endereco sem host: " + alvo);
    if (tem_controle_ou_espaco(alvo)) return erro("endereco com espaco ou controle");
    return Abertura{L"open", plataforma::para_utf16(alvo)};
  }
  // A folder: "C:\..." only. Forward slashes, "\\server\share" and "\\?\"
  // forms are refused: the launcher only opens its own local folders.
  if (alvo.size() >= 3 && letra(alvo[0]) && alvo[1] == ':' && alvo[2] == '\\') {
    if (std::any_of(alvo.begin(), alvo.end(), [](unsigned char c) { return c < 0x20 || c == '"'; }))
      return erro("pasta com caractere invalido");
    return Abertura{L"explore", plataforma::para_utf16(alvo)};
  }
  return erro("nem endereco http(s) nem pasta local absoluta: " + alvo);
}

Feito<> abrir_com_o_sistema(const std::string& alvo) {
  auto abertura = montar_abertura(alvo);
  if (!abertura) return erro(abertura.erro());
  // ShellExecuteW may hand the call to shell extensions that need COM on this thread.
  const HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
  info.lpVerb = abertura->verbo.c_str();
  info.lpFile = abertura->arquivo.c_str();
  info.nShow = SW_SHOWNORMAL;
  const BOOL ok = ::ShellExecuteExW(&info);
  // Read before CoUninitialize, which may overwrite the thread's last error.
  const DWORD e = ::GetLastError();
  // S_FALSE (COM already up on this thread) also needs its CoUninitialize; a failure such as
  // RPC_E_CHANGED_MODE must not get one.
  if (SUCCEEDED(com)) ::CoUninitialize();
  if (!ok) return erro("ShellExecuteExW: " + plataforma::texto_do_erro_windows(e));
  return feito;
}

}  // namespace orvan::casco_webview2

#include "casco_webview2/runtime.hpp"

#include "plataforma/windows/texto_largo.hpp"

namespace orvan::casco_webview2 {

Resultado<std::string> versao_do_runtime(std::span<const ChaveDoRuntime> chaves) {
  for (const ChaveDoRuntime& chave : chaves) {
    wchar_t versao[128];
    DWORD tamanho = sizeof versao;
    if (::RegGetValueW(chave.raiz, chave.caminho, L"pv", RRF_RT_REG_SZ, nullptr, versao, &tamanho) != ERROR_SUCCESS)
      continue;
    const std::wstring v(versao);
    if (v.empty() || v == L"0.0.0.0") continue;
    return plataforma::para_utf8(v);
  }
  return erro(kSemRuntime);
}

Resultado<CriarAmbiente> carregar_o_carregador() {
  HMODULE m = ::LoadLibraryExW(L"WebView2Loader.dll", nullptr,
                               LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (!m)
    return erro("o WebView2 Runtime esta instalado, mas o WebView2Loader.dll nao esta ao lado do launcher: " +
                plataforma::texto_do_erro_windows(::GetLastError()));
  auto* f = ::GetProcAddress(m, "CreateCoreWebView2EnvironmentWithOptions");
  if (!f) return erro("o WebView2Loader.dll nao tem CreateCoreWebView2EnvironmentWithOptions");
  return reinterpret_cast<CriarAmbiente>(reinterpret_cast<void*>(f));
}

Resultado<Runtime> runtime_instalado() {
  auto versao = versao_do_runtime();
  if (!versao) return erro(versao.erro());
  auto criar = carregar_o_carregador();
  if (!criar) return erro(criar.erro());
  return Runtime{*versao, *criar};
}

}  // namespace orvan::casco_webview2

#pragma once
// Our own declarations of the few WebView2 COM interfaces the shell uses. No
// WebView2 SDK reaches this build, so these are written from Microsoft's
// public API reference ("WebView2 Win32 C++ reference" on learn.microsoft.com,
// one page per interface): each interface id is the one its page gives, and
// each vtable lists the members in the order of that page's IDL, which is the
// ABI order (IUnknown's three first, then the interface's own). Slots this
// shell never calls are declared by name without parameters (ORVAN_VAGA): we
// only call these interfaces, never implement them, so a slot needs only its
// place. The completion and event handlers are the other way round: the
// runtime calls them, so their Invoke signatures are exact.
//
// The interface ids and the slots of ICoreWebView2 (add_NewWindowRequested is
// slot 44 counting IUnknown's, add_ProcessFailed slot 25),
// ICoreWebView2Controller2 (put_DefaultBackgroundColor is slot 27) and the
// settings (put_AreBrowserAcceleratorKeysEnabled 24, put_IsPinchZoomEnabled
// 30, put_IsSwipeNavigationEnabled 32) were checked against several
// independent public declarations. Under Wine the shell runs against a
// stand-in runtime written from these same declarations, so that proves the
// shell's logic, not the ABI. See LEIAME.md.
#include <objidl.h>
#include <unknwn.h>
#include <windows.h>

#include <cstdint>

namespace orvan::casco_webview2::wv2 {

#define ORVAN_VAGA(nome) virtual HRESULT STDMETHODCALLTYPE nome() = 0

// EventRegistrationToken (eventtoken.h in the Windows SDK): one 64-bit value.
struct Ficha {
  int64_t valor;
};
// COREWEBVIEW2_COLOR: A, R, G, B bytes in this order.
struct Cor {
  BYTE a, r, g, b;
};
// COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL.
inline constexpr int kContextoTodos = 0;
// COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC.
inline constexpr int kFocoProgramatico = 0;

struct ICoreWebView2;
struct ICoreWebView2Controller;
struct ICoreWebView2Environment;
struct ICoreWebView2WebResourceResponse;

// ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler
struct ICriacaoDoAmbiente : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT resultado, ICoreWebView2Environment* ambiente) = 0;
};
inline constexpr GUID IID_CriacaoDoAmbiente = {
    0x4e8a3389, 0xc9d8, 0x4bd2, {0xb6, 0xb5, 0x12, 0x4f, 0xee, 0x6c, 0xc1, 0x4d}};

// ICoreWebView2CreateCoreWebView2ControllerCompletedHandler
struct ICriacaoDoControlador : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT resultado, ICoreWebView2Controller* controlador) = 0;
};
inline constexpr GUID IID_CriacaoDoControlador = {
    0x6c4819f3, 0xc9b7, 0x4260, {0x81, 0x27, 0xc9, 0xf5, 0xbd, 0xe7, 0xf6, 0x8c}};

// ICoreWebView2ExecuteScriptCompletedHandler
struct IScriptExecutado : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT resultado, LPCWSTR json) = 0;
};
inline constexpr GUID IID_ScriptExecutado = {
    0x49511172, 0xcc67, 0x4bca, {0x99, 0x23, 0x13, 0x71, 0x12, 0xf4, 0xc4, 0xcc}};

// ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler
struct IScriptAcrescentado : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT resultado, LPCWSTR id) = 0;
};
inline constexpr GUID IID_ScriptAcrescentado = {
    0xb99369f3, 0x9b11, 0x47b5, {0xbc, 0x6f, 0x8e, 0x78, 0x95, 0xfc, 0xea, 0x17}};

// ICoreWebView2WebMessageReceivedEventArgs
struct IMensagemRecebida : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* origem) = 0;
  ORVAN_VAGA(get_WebMessageAsJson);
  virtual HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* texto) = 0;
};
// ICoreWebView2WebMessageReceivedEventHandler
struct IAoReceberMensagem : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* remetente, IMensagemRecebida* args) = 0;
};
inline constexpr GUID IID_AoReceberMensagem = {
    0x57213f19, 0x00e6, 0x49fa, {0x8e, 0x07, 0x89, 0x8e, 0xa0, 0x1e, 0xcb, 0xd2}};

// ICoreWebView2WebResourceRequest
struct IPedidoDeRecurso : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;
  ORVAN_VAGA(put_Uri);
  ORVAN_VAGA(get_Method);
  ORVAN_VAGA(put_Method);
  ORVAN_VAGA(get_Content);
  ORVAN_VAGA(put_Content);
  ORVAN_VAGA(get_Headers);
};
// ICoreWebView2WebResourceRequestedEventArgs
struct IRecursoPedido : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE get_Request(IPedidoDeRecurso** pedido) = 0;
  ORVAN_VAGA(get_Response);
  virtual HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* resposta) = 0;
  ORVAN_VAGA(GetDeferral);
  ORVAN_VAGA(get_ResourceContext);
};
// ICoreWebView2WebResourceRequestedEventHandler
struct IAoPedirRecurso : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* remetente, IRecursoPedido* args) = 0;
};
inline constexpr GUID IID_AoPedirRecurso = {
    0xab00b74c, 0x15f1, 0x4646, {0x80, 0xe8, 0xe7, 0x63, 0x41, 0xd2, 0x5d, 0x71}};

// ICoreWebView2NavigationStartingEventArgs
struct INavegacaoComecando : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;
  ORVAN_VAGA(get_IsUserInitiated);
  ORVAN_VAGA(get_IsRedirected);
  ORVAN_VAGA(get_RequestHeaders);
  ORVAN_VAGA(get_Cancel);
  virtual HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancelar) = 0;
  ORVAN_VAGA(get_NavigationId);
};
// ICoreWebView2NavigationStartingEventHandler
struct IAoComecarNavegacao : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* remetente, INavegacaoComecando* args) = 0;
};
inline constexpr GUID IID_AoComecarNavegacao = {
    0x9adbe429, 0xf36d, 0x432b, {0x9d, 0xdc, 0xf8, 0x88, 0x1f, 0xbd, 0x76, 0xe3}};

// ICoreWebView2NewWindowRequestedEventArgs
struct INovaJanelaPedida : IUnknown {
  ORVAN_VAGA(get_Uri);
  ORVAN_VAGA(put_NewWindow);
  ORVAN_VAGA(get_NewWindow);
  virtual HRESULT STDMETHODCALLTYPE put_Handled(BOOL tratado) = 0;
};
// ICoreWebView2NewWindowRequestedEventHandler
struct IAoPedirNovaJanela : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* remetente, INovaJanelaPedida* args) = 0;
};
inline constexpr GUID IID_AoPedirNovaJanela = {
    0xd4c185fe, 0xc81c, 0x4989, {0x97, 0xaf, 0x2d, 0x3f, 0xa7, 0xab, 0x56, 0x51}};

// ICoreWebView2Settings
struct ICoreWebView2Settings : IUnknown {
  ORVAN_VAGA(get_IsScriptEnabled);
  virtual HRESULT STDMETHODCALLTYPE put_IsScriptEnabled(BOOL) = 0;
  ORVAN_VAGA(get_IsWebMessageEnabled);
  virtual HRESULT STDMETHODCALLTYPE put_IsWebMessageEnabled(BOOL) = 0;
  ORVAN_VAGA(get_AreDefaultScriptDialogsEnabled);
  virtual HRESULT STDMETHODCALLTYPE put_AreDefaultScriptDialogsEnabled(BOOL) = 0;
  ORVAN_VAGA(get_IsStatusBarEnabled);
  virtual HRESULT STDMETHODCALLTYPE put_IsStatusBarEnabled(BOOL) = 0;
  ORVAN_VAGA(get_AreDevToolsEnabled);
  virtual HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL) = 0;
  ORVAN_VAGA(get_AreDefaultContextMenusEnabled);
  virtual HRESULT STDMETHODCALLTYPE put_AreDefaultContextMenusEnabled(BOOL) = 0;
  ORVAN_VAGA(get_AreHostObjectsAllowed);
  virtual HRESULT STDMETHODCALLTYPE put_AreHostObjectsAllowed(BOOL) = 0;
  ORVAN_VAGA(get_IsZoomControlEnabled);
  virtual HRESULT STDMETHODCALLTYPE put_IsZoomControlEnabled(BOOL) = 0;
  ORVAN_VAGA(get_IsBuiltInErrorPageEnabled);
  virtual HRESULT STDMETHODCALLTYPE put_IsBuiltInErrorPageEnabled(BOOL) = 0;
};

// ICoreWebView2Settings2 (the user agent), then 3 (browser accelerator keys):
// slots 21-22, then 23-24.
struct ICoreWebView2Settings2 : ICoreWebView2Settings {
  ORVAN_VAGA(get_UserAgent);
  ORVAN_VAGA(put_UserAgent);
};
struct ICoreWebView2Settings3 : ICoreWebView2Settings2 {
  ORVAN_VAGA(get_AreBrowserAcceleratorKeysEnabled);
  virtual HRESULT STDMETHODCALLTYPE put_AreBrowserAcceleratorKeysEnabled(BOOL) = 0;
};
inline constexpr GUID IID_Settings3 = {0xfdb5ab74, 0xaf33, 0x4854, {0x84, 0xf0, 0x0a, 0x63, 0x1d, 0xeb, 0x5e, 0xba}};
// ICoreWebView2Settings4 (password and general autofill, slots 25-28), then 5
// (pinch zoom, 29-30) and 6 (swipe navigation, 31-32).
struct ICoreWebView2Settings4 : ICoreWebView2Settings3 {
  ORVAN_VAGA(get_IsPasswordAutosaveEnabled);
  ORVAN_VAGA(put_IsPasswordAutosaveEnabled);
  ORVAN_VAGA(get_IsGeneralAutofillEnabled);
  ORVAN_VAGA(put_IsGeneralAutofillEnabled);
};
struct ICoreWebView2Settings5 : ICoreWebView2Settings4 {
  ORVAN_VAGA(get_IsPinchZoomEnabled);
  virtual HRESULT STDMETHODCALLTYPE put_IsPinchZoomEnabled(BOOL) = 0;
};
inline constexpr GUID IID_Settings5 = {0x183e7052, 0x1d03, 0x43a0, {0xab, 0x99, 0x98, 0xe0, 0x43, 0xb6, 0x6b, 0x39}};
struct ICoreWebView2Settings6 : ICoreWebView2Settings5 {
  ORVAN_VAGA(get_IsSwipeNavigationEnabled);
  virtual HRESULT STDMETHODCALLTYPE put_IsSwipeNavigationEnabled(BOOL) = 0;
};
inline constexpr GUID IID_Settings6 = {0x11cb3acd, 0x9bc8, 0x43b8, {0x83, 0xbf, 0xf4, 0x07, 0x53, 0x71, 0x4f, 0x87}};

// ICoreWebView2ProcessFailedEventArgs: the kind is a
// COREWEBVIEW2_PROCESS_FAILED_KIND, a 32-bit enum (see kProcessoDoNavegador).
struct IProcessoFalhou : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(int* tipo) = 0;
};
inline constexpr GUID IID_ProcessoFalhou = {
    0x8155a9a4, 0x1474, 0x4a86, {0x8c, 0xae, 0x15, 0x1b, 0x0f, 0xa6, 0xb8, 0xca}};
// ICoreWebView2ProcessFailedEventHandler
struct IAoFalharProcesso : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* remetente, IProcessoFalhou* args) = 0;
};
inline constexpr GUID IID_AoFalharProcesso = {
    0x79e0aea4, 0x990b, 0x42d9, {0xaa, 0x1d, 0x0f, 0xcc, 0x2e, 0x5b, 0xc7, 0xf1}};
// COREWEBVIEW2_PROCESS_FAILED_KIND: the browser process (every view of the
// environment is closed) and the main frame's render process (the view stays,
// showing an error page).
inline constexpr int kProcessoDoNavegador = 0;
inline constexpr int kProcessoDaPagina = 1;
inline constexpr int kPaginaSemResposta = 2;

// ICoreWebView2 (the first interface only; later members live in _2, _3, ...)
struct ICoreWebView2 : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** ajustes) = 0;
  ORVAN_VAGA(get_Source);
  virtual HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) = 0;
  ORVAN_VAGA(NavigateToString);
  virtual HRESULT STDMETHODCALLTYPE add_NavigationStarting(IAoComecarNavegacao* h, Ficha* f) = 0;
  ORVAN_VAGA(remove_NavigationStarting);
  ORVAN_VAGA(add_ContentLoading);
  ORVAN_VAGA(remove_ContentLoading);
  ORVAN_VAGA(add_SourceChanged);
  ORVAN_VAGA(remove_SourceChanged);
  ORVAN_VAGA(add_HistoryChanged);
  ORVAN_VAGA(remove_HistoryChanged);
  ORVAN_VAGA(add_NavigationCompleted);
  ORVAN_VAGA(remove_NavigationCompleted);
  ORVAN_VAGA(add_FrameNavigationStarting);
  ORVAN_VAGA(remove_FrameNavigationStarting);
  ORVAN_VAGA(add_FrameNavigationCompleted);
  ORVAN_VAGA(remove_FrameNavigationCompleted);
  ORVAN_VAGA(add_ScriptDialogOpening);
  ORVAN_VAGA(remove_ScriptDialogOpening);
  ORVAN_VAGA(add_PermissionRequested);
  ORVAN_VAGA(remove_PermissionRequested);
  virtual HRESULT STDMETHODCALLTYPE add_ProcessFailed(IAoFalharProcesso* h, Ficha* f) = 0;
  ORVAN_VAGA(remove_ProcessFailed);
  virtual HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(LPCWSTR script, IScriptAcrescentado* h) = 0;
  ORVAN_VAGA(RemoveScriptToExecuteOnDocumentCreated);
  virtual HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR script, IScriptExecutado* h) = 0;
  ORVAN_VAGA(CapturePreview);
  ORVAN_VAGA(Reload);
  ORVAN_VAGA(PostWebMessageAsJson);
  ORVAN_VAGA(PostWebMessageAsString);
  virtual HRESULT STDMETHODCALLTYPE add_WebMessageReceived(IAoReceberMensagem* h, Ficha* f) = 0;
  ORVAN_VAGA(remove_WebMessageReceived);
  ORVAN_VAGA(CallDevToolsProtocolMethod);
  ORVAN_VAGA(get_BrowserProcessId);
  ORVAN_VAGA(get_CanGoBack);
  ORVAN_VAGA(get_CanGoForward);
  ORVAN_VAGA(GoBack);
  ORVAN_VAGA(GoForward);
  ORVAN_VAGA(GetDevToolsProtocolEventReceiver);
  ORVAN_VAGA(Stop);
  virtual HRESULT STDMETHODCALLTYPE add_NewWindowRequested(IAoPedirNovaJanela* h, Ficha* f) = 0;
  ORVAN_VAGA(remove_NewWindowRequested);
  ORVAN_VAGA(add_DocumentTitleChanged);
  ORVAN_VAGA(remove_DocumentTitleChanged);
  ORVAN_VAGA(get_DocumentTitle);
  ORVAN_VAGA(AddHostObjectToScript);
  ORVAN_VAGA(RemoveHostObjectFromScript);
  ORVAN_VAGA(OpenDevToolsWindow);
  ORVAN_VAGA(add_ContainsFullScreenElementChanged);
  ORVAN_VAGA(remove_ContainsFullScreenElementChanged);
  ORVAN_VAGA(get_ContainsFullScreenElement);
  virtual HRESULT STDMETHODCALLTYPE add_WebResourceRequested(IAoPedirRecurso* h, Ficha* f) = 0;
  ORVAN_VAGA(remove_WebResourceRequested);
  virtual HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(LPCWSTR uri, int contexto) = 0;
  ORVAN_VAGA(RemoveWebResourceRequestedFilter);
  ORVAN_VAGA(add_WindowCloseRequested);
  ORVAN_VAGA(remove_WindowCloseRequested);
};

// ICoreWebView2Controller
struct ICoreWebView2Controller : IUnknown {
  ORVAN_VAGA(get_IsVisible);
  virtual HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visivel) = 0;
  ORVAN_VAGA(get_Bounds);
  virtual HRESULT STDMETHODCALLTYPE put_Bounds(RECT limites) = 0;
  ORVAN_VAGA(get_ZoomFactor);
  virtual HRESULT STDMETHODCALLTYPE put_ZoomFactor(double zoom) = 0;
  ORVAN_VAGA(add_ZoomFactorChanged);
  ORVAN_VAGA(remove_ZoomFactorChanged);
  ORVAN_VAGA(SetBoundsAndZoomFactor);
  virtual HRESULT STDMETHODCALLTYPE MoveFocus(int motivo) = 0;
  ORVAN_VAGA(add_MoveFocusRequested);
  ORVAN_VAGA(remove_MoveFocusRequested);
  ORVAN_VAGA(add_GotFocus);
  ORVAN_VAGA(remove_GotFocus);
  ORVAN_VAGA(add_LostFocus);
  ORVAN_VAGA(remove_LostFocus);
  ORVAN_VAGA(add_AcceleratorKeyPressed);
  ORVAN_VAGA(remove_AcceleratorKeyPressed);
  ORVAN_VAGA(get_ParentWindow);
  ORVAN_VAGA(put_ParentWindow);
  virtual HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() = 0;
  virtual HRESULT STDMETHODCALLTYPE Close() = 0;
  virtual HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** vista) = 0;
};

// ICoreWebView2Controller2: the background painted before the page.
struct ICoreWebView2Controller2 : ICoreWebView2Controller {
  ORVAN_VAGA(get_DefaultBackgroundColor);
  virtual HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(Cor cor) = 0;
};
inline constexpr GUID IID_Controller2 = {0xc979903e, 0xd4ca, 0x4228, {0x92, 0xeb, 0x47, 0xee, 0x3f, 0xa9, 0x6e, 0xab}};

// ICoreWebView2Environment
struct ICoreWebView2Environment : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(HWND pai, ICriacaoDoControlador* h) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream* conteudo, int status, LPCWSTR razao,
                                                              LPCWSTR cabecalhos,
                                                              ICoreWebView2WebResourceResponse** resposta) = 0;
  ORVAN_VAGA(get_BrowserVersionString);
  ORVAN_VAGA(add_NewBrowserVersionAvailable);
  ORVAN_VAGA(remove_NewBrowserVersionAvailable);
};

// ICoreWebView2WebResourceResponse: made by the environment, handed back whole.
struct ICoreWebView2WebResourceResponse : IUnknown {};

#undef ORVAN_VAGA

}  // namespace orvan::casco_webview2::wv2

namespace orvan::casco_webview2 {

// CreateCoreWebView2EnvironmentWithOptions, the loader's documented entry
// point (WebView2Loader.dll). The options argument is an
// ICoreWebView2EnvironmentOptions, always null here.
using CriarAmbiente = HRESULT(STDAPICALLTYPE*)(LPCWSTR pasta_do_navegador, LPCWSTR pasta_de_dados, IUnknown* opcoes,
                                               wv2::ICriacaoDoAmbiente* ao_criar);
// GetAvailableCoreWebView2BrowserVersionString, the loader's other documented
// export: the version of the runtime it would start, freed with CoTaskMemFree.
using VersaoDisponivel = HRESULT(STDAPICALLTYPE*)(LPCWSTR pasta_do_navegador, LPWSTR* versao);
// CreateWebViewEnvironmentWithOptionsInternal, exported by the runtime's own
// EmbeddedBrowserWebView.dll; what the loader itself calls. Microsoft does not
// document it: the signature is the one public open-source web-view
// libraries use. `tipo_de_runtime` is 0 for an installed runtime, 1 for a
// fixed-version folder; the first argument is always TRUE.
using CriarAmbienteInterno = HRESULT(STDAPICALLTYPE*)(BOOL, int tipo_de_runtime, LPCWSTR pasta_de_dados,
                                                      IUnknown* opcoes, wv2::ICriacaoDoAmbiente* ao_criar);

}  // namespace orvan::casco_webview2

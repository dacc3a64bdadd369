// The stand-in runtime's COM objects (environment, controller, view,
// settings, event arguments, responses) and the page each view plays: the
// lines of the control file for that page, run as its script would run.
#include <objbase.h>

#include <atomic>
#include <memory>
#include <set>

#include "casco_webview2/com.hpp"
#include "runtime_falso/runtime_falso.hpp"

namespace orvan::teste::runtime_falso {

namespace {

using casco_webview2::Com;

#define ORVAN_FALSO_VAGA(nome) \
  HRESULT STDMETHODCALLTYPE nome() override { return E_NOTIMPL; }

// Reference counting and QueryInterface for an object of one interface
// chain: `iids` lists the chain's ids.
template <class I>
class Objeto : public I {
 public:
  // With an empty list the object answers for IUnknown alone and refuses even its own interface's
  // id.
  explicit Objeto(std::vector<GUID> iids) : iids_(std::move(iids)) {}
  virtual ~Objeto() = default;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** p) override {
    if (!p) return E_POINTER;
    bool conhecido = IsEqualIID(iid, IID_IUnknown);
    for (const GUID& g : iids_) conhecido = conhecido || IsEqualIID(iid, g);
    if (!conhecido) {
      *p = nullptr;
      return E_NOINTERFACE;
    }
    *p = static_cast<I*>(this);
    // A successful query hands the caller a reference that it must release.
    this->AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++referencias_; }
  ULONG STDMETHODCALLTYPE Release() override {
    // The count is copied first because the member is gone after the delete.
    const ULONG n = --referencias_;
    if (n == 0) delete this;
    return n;
  }

 private:
  std::vector<GUID> iids_;
  // Starts at 1, the reference of whoever created the object. Release deletes the object at 0, so
  // it must come from new.
  std::atomic<ULONG> referencias_{1};
};

// Lets T be deduced from the pointer, so callers need not spell the interface.
template <class T>
Com<T> emprestado(T* p) {
  return Com<T>::emprestado(p);
}

// Our own id, to find our response object behind the shell's pointer.
constexpr GUID IID_RespostaFalsa = {0x5d0f8a41, 0x2c7e, 0x4b9a, {0x9e, 0x11, 0x3a, 0x6c, 0x70, 0x42, 0xb1, 0x0d}};

// Carries the status, reason, headers and body that CreateWebResourceResponse took from the shell
// until pedir_recurso writes them to the record.
class Resposta final : public Objeto<wv2::ICoreWebView2WebResourceResponse> {
 public:
  Resposta() : Objeto({IID_RespostaFalsa}) {}
  int status = 0;
  std::string razao, corpo;
  std::map<std::string, std::string> cabecalhos;  // names as sent
};

class Pedido final : public Objeto<wv2::IPedidoDeRecurso> {
 public:
  explicit Pedido(std::string uri) : Objeto({}), uri_(std::move(uri)) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
    *uri = copia_do_com(uri_);
    return S_OK;
  }
  ORVAN_FALSO_VAGA(put_Uri)
  ORVAN_FALSO_VAGA(get_Method)
  ORVAN_FALSO_VAGA(put_Method)
  ORVAN_FALSO_VAGA(get_Content)
  ORVAN_FALSO_VAGA(put_Content)
  ORVAN_FALSO_VAGA(get_Headers)

 private:
  std::string uri_;
};

// Arguments of one resource request: handlers read the uri through get_Request and leave their
// answer with put_Response, which pedir_recurso reads once they have returned.
class RecursoPedido final : public Objeto<wv2::IRecursoPedido> {
 public:
  explicit RecursoPedido(std::string uri) : Objeto({}), pedido_(new Pedido(std::move(uri))) {}
  HRESULT STDMETHODCALLTYPE get_Request(wv2::IPedidoDeRecurso** pedido) override {
    // The reference belongs to the caller, as for any COM object returned through a pointer.
    pedido_->AddRef();
    *pedido = pedido_.get();
    return S_OK;
  }
  ORVAN_FALSO_VAGA(get_Response)
  HRESULT STDMETHODCALLTYPE put_Response(wv2::ICoreWebView2WebResourceResponse* resposta) override {
    resposta_ = nullptr;
    // Accepts only an object that knows our private id, that is, a Resposta. The query adds the
    // reference that the destructor releases. With a null or foreign response the call answers
    // E_INVALIDARG and the request is recorded with sem_resposta.
    if (resposta) resposta->QueryInterface(IID_RespostaFalsa, reinterpret_cast<void**>(&resposta_));
    return resposta_ ? S_OK : E_INVALIDARG;
  }
  ORVAN_FALSO_VAGA(GetDeferral)
  ORVAN_FALSO_VAGA(get_ResourceContext)
  ~RecursoPedido() override {
    if (resposta_) resposta_->Release();
  }
  // The downcast holds because resposta_ is only set through the id that Resposta alone answers
  // to.
  Resposta* resposta() const { return static_cast<Resposta*>(resposta_); }

 private:
  Com<Pedido> pedido_;
  wv2::ICoreWebView2WebResourceResponse* resposta_ = nullptr;
};

// One message from the page: origem_ is the uri of the page that sent it and texto_ the text
// chamar built. Handlers must read it as a string, since the JSON getter answers E_NOTIMPL.
class MensagemRecebida final : public Objeto<wv2::IMensagemRecebida> {
 public:
  MensagemRecebida(std::string origem, std::string texto)
      : Objeto({}), origem_(std::move(origem)), texto_(std::move(texto)) {}
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* origem) override {
    *origem = copia_do_com(origem_);
    return S_OK;
  }
  ORVAN_FALSO_VAGA(get_WebMessageAsJson)
  HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* texto) override {
    *texto = copia_do_com(texto_);
    return S_OK;
  }

 private:
  std::string origem_, texto_;
};

class NavegacaoComecando final : public Objeto<wv2::INavegacaoComecando> {
 public:
  explicit NavegacaoComecando(std::string uri) : Objeto({}), uri_(std::move(uri)) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
    *uri = copia_do_com(uri_);
    return S_OK;
  }
  ORVAN_FALSO_VAGA(get_IsUserInitiated)
  ORVAN_FALSO_VAGA(get_IsRedirected)
  ORVAN_FALSO_VAGA(get_RequestHeaders)
  ORVAN_FALSO_VAGA(get_Cancel)
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancelar) override {
    // Read by comecar_navegacao after all handlers have run, so with several handlers the last
    // value put decides.
    cancelada = cancelar != FALSE;
    return S_OK;
  }
  ORVAN_FALSO_VAGA(get_NavigationId)
  bool cancelada = false;

 private:
  std::string uri_;
};

// Handlers cannot learn the address from it, as get_Uri answers E_NOTIMPL; what is recorded is
// whether one of them marked the request as handled.
class NovaJanelaPedida final : public Objeto<wv2::INovaJanelaPedida> {
 public:
  NovaJanelaPedida() : Objeto({}) {}
  ORVAN_FALSO_VAGA(get_Uri)
  ORVAN_FALSO_VAGA(put_NewWindow)
  ORVAN_FALSO_VAGA(get_NewWindow)
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL tratado) override {
    tratada = tratado != FALSE;
    return S_OK;
  }
  bool tratada = false;
};

class ArgsDaFalhaDeProcesso final : public Objeto<wv2::IProcessoFalhou> {
 public:
  explicit ArgsDaFalhaDeProcesso(int tipo) : Objeto({wv2::IID_ProcessoFalhou}), tipo_(tipo) {}
  HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(int* tipo) override {
    if (!tipo) return E_POINTER;
    *tipo = tipo_;
    return S_OK;
  }

 private:
  int tipo_;
};

class Vista;

// Settings up to ICoreWebView2Settings6 (it answers for the ids the shell
// asks: 3, 5 and 6): every value the shell puts is recorded, and the ones the
// view acts on are kept. Defaults are the runtime's.
class Ajustes final : public Objeto<wv2::ICoreWebView2Settings6> {
 public:
  explicit Ajustes(int numero)
      : Objeto({wv2::IID_Settings3, wv2::IID_Settings5, wv2::IID_Settings6}), numero_(numero) {}
// One recorded setting: put_IsPinchZoomEnabled(FALSE) stores false under "IsPinchZoomEnabled" in
// valores and writes an "ajuste" line with the view's number. The getter answers E_NOTIMPL.
#define ORVAN_FALSO_AJUSTE(nome)                                                                  \
  ORVAN_FALSO_VAGA(get_##nome)                                                                    \
  HRESULT STDMETHODCALLTYPE put_##nome(BOOL valor) override {                                     \
    valores[#nome] = valor != FALSE;                                                              \
    registrar(Json{{"o", "ajuste"}, {"n", numero_}, {"nome", #nome}, {"valor", valor != FALSE}}); \
    return S_OK;                                                                                  \
  }
  ORVAN_FALSO_AJUSTE(IsScriptEnabled)
  ORVAN_FALSO_AJUSTE(IsWebMessageEnabled)
  ORVAN_FALSO_AJUSTE(AreDefaultScriptDialogsEnabled)
  ORVAN_FALSO_AJUSTE(IsStatusBarEnabled)
  ORVAN_FALSO_AJUSTE(AreDevToolsEnabled)
  ORVAN_FALSO_AJUSTE(AreDefaultContextMenusEnabled)
  ORVAN_FALSO_AJUSTE(AreHostObjectsAllowed)
  ORVAN_FALSO_AJUSTE(IsZoomControlEnabled)
  ORVAN_FALSO_AJUSTE(IsBuiltInErrorPageEnabled)
  ORVAN_FALSO_VAGA(get_UserAgent)
  ORVAN_FALSO_VAGA(put_UserAgent)
  ORVAN_FALSO_AJUSTE(AreBrowserAcceleratorKeysEnabled)
  ORVAN_FALSO_VAGA(get_IsPasswordAutosaveEnabled)
  ORVAN_FALSO_VAGA(put_IsPasswordAutosaveEnabled)
  ORVAN_FALSO_VAGA(get_IsGeneralAutofillEnabled)
  ORVAN_FALSO_VAGA(put_IsGeneralAutofillEnabled)
  ORVAN_FALSO_AJUSTE(IsPinchZoomEnabled)
  ORVAN_FALSO_AJUSTE(IsSwipeNavigationEnabled)
#undef ORVAN_FALSO_AJUSTE
  std::map<std::string, bool> valores{
      {"AreBrowserAcceleratorKeysEnabled", true}, {"IsPinchZoomEnabled", true}, {"IsSwipeNavigationEnabled", true}};

 private:
  int numero_;
};

class Ambiente;

template <class H>
using Handlers = std::vector<Com<H>>;

// One view and the page it plays. Calls from the shell change its state and post rodar, which
// walks the page's lines from passo_ and stops at a wait that is not yet met. geracao_ ties posted
// work to one load, and morta_ ends the view. Nothing here is locked, so it must be used on the
// window thread.
class Vista final : public Objeto<wv2::ICoreWebView2> {
 public:
  Vista(Ambiente* ambiente, int numero)
      : Objeto({}), ambiente_(ambiente), numero_(numero), ajustes_(new Ajustes(numero)) {}

  HRESULT STDMETHODCALLTYPE get_Settings(wv2::ICoreWebView2Settings** ajustes) override {
    ajustes_->AddRef();
    *ajustes = ajustes_.get();
    return S_OK;
  }
  ORVAN_FALSO_VAGA(get_Source)
  HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override {
    if (morta_) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    uri_ = utf8(uri);
    // The last part of the uri picks the page's lines in the control file: /splash.html gives
    // splash, /index.html gives main, and /ajuda.html stays ajuda.html. A uri without a slash is
    // used whole.
    const auto barra = uri_.rfind('/');
    const std::string arquivo = uri_.substr(barra == std::string::npos ? 0 : barra + 1);
    rotulo_ = arquivo == "splash.html" ? "splash" : arquivo == "index.html" ? "main" : arquivo;
    registrar(linha("navegar", {{"uri", uri_}}));
    carregar();
    return S_OK;
  }
  ORVAN_FALSO_VAGA(NavigateToString)
  HRESULT STDMETHODCALLTYPE add_NavigationStarting(wv2::IAoComecarNavegacao* h, wv2::Ficha* f) override {
    return guardar(comecos_, h, f);
  }
  ORVAN_FALSO_VAGA(remove_NavigationStarting)
  ORVAN_FALSO_VAGA(add_ContentLoading)
  ORVAN_FALSO_VAGA(remove_ContentLoading)
  ORVAN_FALSO_VAGA(add_SourceChanged)
  ORVAN_FALSO_VAGA(remove_SourceChanged)
  ORVAN_FALSO_VAGA(add_HistoryChanged)
  ORVAN_FALSO_VAGA(remove_HistoryChanged)
  ORVAN_FALSO_VAGA(add_NavigationCompleted)
  ORVAN_FALSO_VAGA(remove_NavigationCompleted)
  ORVAN_FALSO_VAGA(add_FrameNavigationStarting)
  ORVAN_FALSO_VAGA(remove_FrameNavigationStarting)
  ORVAN_FALSO_VAGA(add_FrameNavigationCompleted)
  ORVAN_FALSO_VAGA(remove_FrameNavigationCompleted)
  ORVAN_FALSO_VAGA(add_ScriptDialogOpening)
  ORVAN_FALSO_VAGA(remove_ScriptDialogOpening)
  ORVAN_FALSO_VAGA(add_PermissionRequested)
  ORVAN_FALSO_VAGA(remove_PermissionRequested)
  HRESULT STDMETHODCALLTYPE add_ProcessFailed(wv2::IAoFalharProcesso* h, wv2::Ficha* f) override {
    return guardar(falhas_, h, f);
  }
  ORVAN_FALSO_VAGA(remove_ProcessFailed)
  void avisar_falha(int tipo) {
    Com<ArgsDaFalhaDeProcesso> args(new ArgsDaFalhaDeProcesso(tipo));
    // Walks a copy of the list, since a handler may add another one during the call and so move
    // the vector under the loop. The other events do the same.
    for (auto& h : Handlers<wv2::IAoFalharProcesso>(falhas_)) h->Invoke(this, args.get());
  }
  HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(LPCWSTR script, wv2::IScriptAcrescentado* h) override {
    const std::string texto = utf8(script);
    const std::string marca = "const BASE = ";
    if (auto i = texto.find(marca); i != std::string::npos) {
      // The number after the mark is where this view's channel ids start: "const BASE = 4096;"
      // gives 4096, as stoul stops at the semicolon. Finding the mark also means the bridge is
      // present, which decides the answer to events.
      base_ = std::stoul(texto.substr(i + marca.size()));
      tem_ponte_ = true;
    }
    registrar(linha("ponte", {{"base", base_},
                              {"tamanho", texto.size()},
                              {"entrega", texto.find("__ORVAN_ENTREGA__") != std::string::npos}}));
    // The shell hears of the completion after this call has returned, not from inside it.
    if (h) postar([h = emprestado(h)] { h->Invoke(S_OK, L"1"); });
    return S_OK;
  }
  ORVAN_FALSO_VAGA(RemoveScriptToExecuteOnDocumentCreated)
  HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR script, wv2::IScriptExecutado* h) override {
    if (morta_) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    // The script is taken in now and only the completion is posted. receber_script posts rodar
    // first, so the page goes on before the shell gets its completion. The handler's copy of valor
    // keeps the text alive during Invoke.
    std::wstring valor = receber_script(utf8(script));
    if (h) postar([h = emprestado(h), valor] { h->Invoke(S_OK, valor.c_str()); });
    return S_OK;
  }
  ORVAN_FALSO_VAGA(CapturePreview)
  ORVAN_FALSO_VAGA(Reload)
  ORVAN_FALSO_VAGA(PostWebMessageAsJson)
  ORVAN_FALSO_VAGA(PostWebMessageAsString)
  HRESULT STDMETHODCALLTYPE add_WebMessageReceived(wv2::IAoReceberMensagem* h, wv2::Ficha* f) override {
    return guardar(mensagens_, h, f);
  }
  ORVAN_FALSO_VAGA(remove_WebMessageReceived)
  ORVAN_FALSO_VAGA(CallDevToolsProtocolMethod)
  ORVAN_FALSO_VAGA(get_BrowserProcessId)
  ORVAN_FALSO_VAGA(get_CanGoBack)
  ORVAN_FALSO_VAGA(get_CanGoForward)
  ORVAN_FALSO_VAGA(GoBack)
  ORVAN_FALSO_VAGA(GoForward)
  ORVAN_FALSO_VAGA(GetDevToolsProtocolEventReceiver)
  ORVAN_FALSO_VAGA(Stop)
  HRESULT STDMETHODCALLTYPE add_NewWindowRequested(wv2::IAoPedirNovaJanela* h, wv2::Ficha* f) override {
    return guardar(novas_janelas_, h, f);
  }
  ORVAN_FALSO_VAGA(remove_NewWindowRequested)
  ORVAN_FALSO_VAGA(add_DocumentTitleChanged)
  ORVAN_FALSO_VAGA(remove_DocumentTitleChanged)
  ORVAN_FALSO_VAGA(get_DocumentTitle)
  ORVAN_FALSO_VAGA(AddHostObjectToScript)
  ORVAN_FALSO_VAGA(RemoveHostObjectFromScript)
  ORVAN_FALSO_VAGA(OpenDevToolsWindow)
  ORVAN_FALSO_VAGA(add_ContainsFullScreenElementChanged)
  ORVAN_FALSO_VAGA(remove_ContainsFullScreenElementChanged)
  ORVAN_FALSO_VAGA(get_ContainsFullScreenElement)
  HRESULT STDMETHODCALLTYPE add_WebResourceRequested(wv2::IAoPedirRecurso* h, wv2::Ficha* f) override {
    return guardar(recursos_, h, f);
  }
  ORVAN_FALSO_VAGA(remove_WebResourceRequested)
  HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(LPCWSTR uri, int contexto) override {
    filtros_.push_back(utf8(uri));
    registrar(linha("filtro", {{"uri", filtros_.back()}, {"contexto", contexto}}));
    return S_OK;
  }
  ORVAN_FALSO_VAGA(RemoveWebResourceRequestedFilter)
  ORVAN_FALSO_VAGA(add_WindowCloseRequested)
  ORVAN_FALSO_VAGA(remove_WindowCloseRequested)

  // The record line of this view: its number, and its page once it has one.
  Json linha(const char* o, Json resto = Json::object()) const {
    // These keys are set last and replace equal ones in resto. The page name is empty until the
    // first Navigate.
    resto["o"] = o;
    resto["n"] = numero_;
    resto["vista"] = rotulo_;
    return resto;
  }
  // The shell shows or hides the view; a page waiting for it goes on.
  void mostrar(bool visivel) {
    visivel_ = visivel;
    // Posted with the current load's number: if another load begins before it runs, rodar does
    // nothing.
    postar([this, geracao = geracao_] { rodar(geracao); });
  }
  void morrer() {
    // Both are needed: the work carregar posted checks only geracao_, while Navigate and
    // ExecuteScript check morta_.
    morta_ = true;
    ++geracao_;
  }

 private:
  template <class H>
  HRESULT guardar(Handlers<H>& lista, H* h, wv2::Ficha* f) {
    // The token is the handler's place in the list, from 1. The remove methods answer E_NOTIMPL,
    // so a handler stays for the view's whole life.
    if (!h) return E_POINTER;
    lista.push_back(emprestado(h));
    if (f) f->valor = static_cast<int64_t>(lista.size());
    return S_OK;
  }

  // A load: the navigation's start, the document through the shell's
  // handler, then the page's own lines.
  void carregar() {
    // Raised at once, not when the posted work runs. After two Navigate calls in a row, loads 1
    // and 2 are both queued; the first finds 1 != 2 and stops, and only the second plays.
    const unsigned geracao = ++geracao_;
    postar([this, geracao] {
      if (geracao != geracao_) return;
      if (!comecar_navegacao(uri_)) return;
      pedir_recurso(uri_, true);
      // Call ids start again from 1 on each load, so the answers must be forgotten too: an old
      // answer to call 1 would otherwise satisfy the new page's first wait.
      passo_ = 0;
      ultima_chamada_ = 0;
      respondidas_.clear();
      scripts_.clear();
      rodar(geracao);
    });
  }

  // Asks the shell's handlers and reports whether the navigation may go on. carregar stops when it
  // may not; the navegar step only asks, and loads nothing whatever the answer.
  bool comecar_navegacao(const std::string& uri) {
    Com<NavegacaoComecando> args(new NavegacaoComecando(uri));
    for (auto& h : Handlers<wv2::IAoComecarNavegacao>(comecos_)) h->Invoke(this, args.get());
    if (args->cancelada) registrar(linha("navegacao_cancelada", {{"uri", uri}}));
    return !args->cancelada;
  }

  static bool casa(const std::string& filtro, const std::string& uri) {
    if (!filtro.empty() && filtro.back() == '*')
      return uri.compare(0, filtro.size() - 1, filtro, 0, filtro.size() - 1) == 0;
    return filtro == uri;
  }

  void pedir_recurso(const std::string& uri, bool documento) {
    bool filtrado = false;
    for (const auto& f : filtros_) filtrado = filtrado || casa(f, uri);
    Json l = linha("recurso", {{"uri", uri}, {"documento", documento}});
    // As in WebView2, the event is raised only for a uri that a registered filter covers; the
    // record tells this case from a handler that gave no response.
    if (!filtrado) {
      l["sem_filtro"] = true;
      registrar(std::move(l));
      return;
    }
    Com<RecursoPedido> args(new RecursoPedido(uri));
    for (auto& h : Handlers<wv2::IAoPedirRecurso>(recursos_)) h->Invoke(this, args.get());
    // Looked at as soon as the handlers return. GetDeferral is not played, so a response given
    // later would not be seen.
    if (Resposta* r = args->resposta()) {
      l["status"] = r->status;
      l["razao"] = r->razao;
      l["cabecalhos"] = r->cabecalhos;
      l["tamanho"] = r->corpo.size();
      // A 64-bit FNV-1a hash of the body, so a test can compare the content without having it in
      // the record. It is written as 16 hex digits, hence the 17 characters with the terminator.
      uint64_t fnv = 0xcbf29ce484222325ull;
      for (unsigned char c : r->corpo) fnv = (fnv ^ c) * 0x100000001b3ull;
      char hex[17];
      std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(fnv));
      l["fnv"] = hex;
    } else {
      l["sem_resposta"] = true;
    }
    registrar(std::move(l));
  }

  // What the shell sends back: answers, channel messages, events. Returns
  // the script's value as JSON: true for an event the page's bridge took, as
  // the real bridge answers.
  std::wstring receber_script(const std::string& script) {
    bool evento_entregue = false;
    static const std::string kEntrega = "window.__ORVAN_ENTREGA__&&window.__ORVAN_ENTREGA__.";
    // The raw text is kept for esperar_script, whether or not it is recognised below.
    scripts_.push_back(script);
    // Stands unless one of the known deliveries replaces it, so an unknown function, a wrong
    // number of arguments or text that does not parse is recorded as it came.
    Json l = linha("script", {{"texto", script}});
    if (script.compare(0, kEntrega.size(), kEntrega) == 0 && script.size() > kEntrega.size() + 2 &&
        script.compare(script.size() - 2, 2, ");") == 0) {
      // After the prefix, resposta(7,{"ok":true}); gives funcao resposta. Of what follows the
      // parenthesis the final two characters are left out, which leaves 7,{"ok":true} to be
      // wrapped in brackets and parsed as an array of two.
      const auto abre = script.find('(', kEntrega.size());
      const std::string funcao = script.substr(kEntrega.size(), abre - kEntrega.size());
      // The arguments are JSON literals: as an array they parse as JSON.
      Json args = Json::parse("[" + script.substr(abre + 1, script.size() - abre - 3) + "]", nullptr, false);
      if (!args.is_discarded()) {
        if (funcao == "resposta" && args.size() == 2) {
          const uint64_t id = args[0].get<uint64_t>();
          // Lets a page that waits for this call go on. An id the page never used is recorded with
          // an empty name.
          respondidas_.insert(id);
          l = linha("resposta", {{"id", id}, {"nome", nomes_[id]}, {"envelope", args[1]}});
        } else if (funcao == "canal" && args.size() == 3) {
          l = linha("canal", {{"canal", args[0]}, {"indice", args[1]}, {"mensagem", args[2]}});
        } else if (funcao == "evento" && args.size() == 2) {
          l = linha("evento", {{"nome", args[0]}, {"carga", args[1]}});
          // True only if the bridge script was added to this view; without it the shell gets null,
          // as when nobody took the event.
          evento_entregue = tem_ponte_;
        }
      }
    }
    registrar(std::move(l));
    // Posted because this still runs inside the shell's ExecuteScript; a step run here would call
    // the shell's handlers from within its own call.
    postar([this, geracao = geracao_] { rodar(geracao); });
    return evento_entregue ? L"true" : L"null";
  }

  // Runs the page's lines from where it stopped until one waits.
  void rodar(unsigned geracao) {
    // Work posted for an earlier load, or for a view that has died, ends here. Several runs may be
    // queued for one load: they share passo_, so an extra one just meets the same wait again.
    if (geracao != geracao_ || morta_) return;
    const auto& todas = controle().paginas;
    auto it = todas.find(rotulo_);
    if (it == todas.end()) return;
    const auto& passos = it->second;
    // The load is checked at each turn because a step can end it, as a reload key or a failed
    // process does.
    while (passo_ < passos.size() && geracao == geracao_) {
      const Passo& p = passos[passo_];
      if (p.acao == "esperar") {
        // Waits for the latest call only; earlier calls may still be unanswered. With no call made
        // since the load it passes at once.
        if (ultima_chamada_ && !respondidas_.count(ultima_chamada_)) return;
      } else if (p.acao == "esperar_visivel") {
        if (!visivel_) return;
      } else if (p.acao == "esperar_script") {
        // Searches every script received since the load, so one that came before the page reached
        // this line counts.
        bool visto = false;
        for (const auto& s : scripts_) visto = visto || s.find(p.resto) != std::string::npos;
        if (!visto) return;
      } else {
        // Moved on before the action runs: if a handler pumps messages, a rodar that runs
        // meanwhile takes the next line instead of repeating this one.
        ++passo_;
        executar(p, passo_ - 1);
        continue;
      }
      ++passo_;
    }
  }

  // indice is the line's place in the page. With the page name it makes the counter's key, such as
  // tecla_main_4, so two such lines on one page are counted apart. The count is kept by contar and
  // not in the view, so a reload or a rebuilt view does not repeat the step.
  void executar(const Passo& p, size_t indice) {
    if (p.acao == "chamar") {
      chamar(p.resto);
    } else if (p.acao == "recurso") {
      // The step gives only the path, with its leading slash. The request is marked as not being
      // the document.
      pedir_recurso("https://orvan.localhost" + p.resto, false);
    } else if (p.acao == "navegar") {
      comecar_navegacao(p.resto);
    } else if (p.acao == "nova_janela") {
      Com<NovaJanelaPedida> args(new NovaJanelaPedida());
      for (auto& h : Handlers<wv2::IAoPedirNovaJanela>(novas_janelas_)) h->Invoke(this, args.get());
      registrar(linha("nova_janela", {{"tratada", args->tratada}}));
    } else if (p.acao == "sistema") {
      // What the player does to the window from outside the page (the task bar).
      registrar(linha("sistema", {{"acao", p.resto}}));
      ::ShowWindow(janela_, p.resto == "minimizar" ? SW_MINIMIZE : SW_RESTORE);
    } else if (p.acao == "tecla") {
      // Once per process, as `processo`: a page reloaded by the key goes on.
      if (contar(("tecla_" + rotulo_ + "_" + std::to_string(indice)).c_str()) == 1) tecla(p.resto);
    } else if (p.acao == "processo") {
      // Once per process: a rebuilt view plays its page again.
      if (contar(("processo_" + rotulo_ + "_" + std::to_string(indice)).c_str()) == 1)
        falhar_processo(std::stoi(p.resto));
    } else {
      // A misspelled action shows up in the record and the page goes on.
      registrar(linha("passo_desconhecido", {{"acao", p.acao}}));
    }
  }

  // "nome {args}": posted as the bridge posts it; @CANAL@ becomes a new
  // channel of this page.
  void chamar(const std::string& resto) {
    // The text abrir {"x":1} calls abrir with that object; abrir alone calls it with an empty one.
    // Arguments that are not valid JSON throw at the parse below.
    const auto espaco = resto.find(' ');
    const std::string nome = resto.substr(0, espaco);
    std::string args = espaco == std::string::npos ? "{}" : resto.substr(espaco + 1);
    // With base 4096 the first @CANAL@ becomes "__CHANNEL__:4097", quotes included. Only the first
    // mark in a line is replaced. The channel counter is not reset by a load, so a reloaded page
    // does not reuse earlier channels.
    if (auto i = args.find("@CANAL@"); i != std::string::npos)
      args.replace(i, 7, "\"__CHANNEL__:" + std::to_string(base_ + ++ultimo_canal_) + "\"");
    // The id and its name are stored before the handlers run, since the shell may answer from
    // inside Invoke and receber_script looks the name up.
    const uint64_t id = ++ultima_chamada_;
    nomes_[id] = nome;
    Json pedido{{"id", id}, {"nome", nome}, {"args", Json::parse(args)}};
    registrar(linha("chamada", {{"id", id}, {"nome", nome}, {"args", pedido["args"]}}));
    Com<MensagemRecebida> m(new MensagemRecebida(uri_, pedido.dump()));
    for (auto& h : Handlers<wv2::IAoReceberMensagem>(mensagens_)) h->Invoke(this, m.get());
  }

  // The browser's own keys, unless the shell turned them off: the page
  // gets the key instead.
  void tecla(const std::string& nome) {
    // While the browser keys are on, F5 gives recarregou and starts a new load; Ctrl+P and Ctrl+F
    // are only recorded. With the keys turned off, or for any other key, the page gets it.
    std::string efeito = "pagina";
    if (ajustes_->valores["AreBrowserAcceleratorKeysEnabled"]) {
      if (nome == "F5" || nome == "Ctrl+R")
        efeito = "recarregou";
      else if (nome == "Ctrl+P")
        efeito = "imprimiu";
      else if (nome == "Ctrl+F")
        efeito = "buscou";
    }
    registrar(linha("tecla", {{"tecla", nome}, {"efeito", efeito}}));
    if (efeito == "recarregou") carregar();
  }

  void falhar_processo(int tipo);

  // A plain pointer: the environment takes a reference to itself for each view it creates and does
  // not give it back, so this stays valid.
  Ambiente* ambiente_;
  int numero_;
  Com<Ajustes> ajustes_;
  std::string uri_, rotulo_;
  Handlers<wv2::IAoComecarNavegacao> comecos_;
  Handlers<wv2::IAoReceberMensagem> mensagens_;
  Handlers<wv2::IAoPedirNovaJanela> novas_janelas_;
  Handlers<wv2::IAoPedirRecurso> recursos_;
  Handlers<wv2::IAoFalharProcesso> falhas_;
  std::vector<std::string> filtros_;
  // Channel ids are base_ plus the number of channels made so far.
  uint32_t base_ = 0, ultimo_canal_ = 0;
  bool tem_ponte_ = false;
  // Number of the current load. Posted work carries the number it was made under and does nothing
  // once the two differ.
  unsigned geracao_ = 0;
  // Index of the next line to run, not of the last one run.
  size_t passo_ = 0;
  // 0 means that no call was made since the load; ids begin at 1.
  uint64_t ultima_chamada_ = 0;
  std::set<uint64_t> respondidas_;
  std::map<uint64_t, std::string> nomes_;
  std::vector<std::string> scripts_;
  bool morta_ = false;
  // Starts false, so esperar_visivel holds the page until the shell shows the view.
  bool visivel_ = false;

 public:
  HWND janela_ = nullptr;  // the shell's window around the view
};

class Controlador final : public Objeto<wv2::ICoreWebView2Controller2> {
 public:
  // Holds a reference of its own to the view, given back in the destructor.
  explicit Controlador(Vista* vista) : Objeto({wv2::IID_Controller2}), vista_(vista) { vista->AddRef(); }
  ~Controlador() override { vista_->Release(); }
  ORVAN_FALSO_VAGA(get_IsVisible)
  HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visivel) override {
    // Recorded before mostrar posts the page's next run, so the steps this releases come after it
    // in the record.
    registrar(vista_->linha("visivel", {{"valor", visivel != FALSE}}));
    vista_->mostrar(visivel != FALSE);
    return S_OK;
  }
  ORVAN_FALSO_VAGA(get_Bounds)
  HRESULT STDMETHODCALLTYPE put_Bounds(RECT r) override {
    registrar(vista_->linha("limites", {{"largura", r.right - r.left}, {"altura", r.bottom - r.top}}));
    return S_OK;
  }
  ORVAN_FALSO_VAGA(get_ZoomFactor)
  HRESULT STDMETHODCALLTYPE put_ZoomFactor(double zoom) override {
    registrar(vista_->linha("zoom", {{"valor", zoom}}));
    return S_OK;
  }
  ORVAN_FALSO_VAGA(add_ZoomFactorChanged)
  ORVAN_FALSO_VAGA(remove_ZoomFactorChanged)
  ORVAN_FALSO_VAGA(SetBoundsAndZoomFactor)
  HRESULT STDMETHODCALLTYPE MoveFocus(int motivo) override {
    registrar(vista_->linha("foco", {{"motivo", motivo}}));
    return S_OK;
  }
  ORVAN_FALSO_VAGA(add_MoveFocusRequested)
  ORVAN_FALSO_VAGA(remove_MoveFocusRequested)
  ORVAN_FALSO_VAGA(add_GotFocus)
  ORVAN_FALSO_VAGA(remove_GotFocus)
  ORVAN_FALSO_VAGA(add_LostFocus)
  ORVAN_FALSO_VAGA(remove_LostFocus)
  ORVAN_FALSO_VAGA(add_AcceleratorKeyPressed)
  ORVAN_FALSO_VAGA(remove_AcceleratorKeyPressed)
  ORVAN_FALSO_VAGA(get_ParentWindow)
  ORVAN_FALSO_VAGA(put_ParentWindow)
  HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Close() override {
    registrar(vista_->linha("fechou"));
    // Ends the page but does not free the view: steps already posted find a newer load number and
    // stop, and later navigation is refused.
    vista_->morrer();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_CoreWebView2(wv2::ICoreWebView2** vista) override {
    vista_->AddRef();
    *vista = vista_;
    return S_OK;
  }
  ORVAN_FALSO_VAGA(get_DefaultBackgroundColor)
  HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(wv2::Cor cor) override {
    registrar(vista_->linha("fundo", {{"a", cor.a}, {"r", cor.r}, {"g", cor.g}, {"b", cor.b}}));
    return S_OK;
  }

 private:
  Vista* vista_;
};

// Creates the views and keeps them all in vistas, so that a browser process failure in one can
// reach the others. Once morto is set it creates no more.
class Ambiente final : public Objeto<wv2::ICoreWebView2Environment> {
 public:
  Ambiente() : Objeto({}) {}
  HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(HWND pai, wv2::ICriacaoDoControlador* h) override {
    if (!h) return E_POINTER;
    if (morto) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    // Counted before the outcome is chosen: with vezes at 2, attempts 1 and 2 fail and the third
    // succeeds; with 0 every attempt fails.
    const int tentativa = contar("controlador");
    const Falha& falha = controle().controlador;
    const bool falhar = falha.ativa && (falha.vezes == 0 || tentativa <= falha.vezes);
    registrar(Json{{"o", "controlador"},
                   {"tentativa", tentativa},
                   {"resultado", hexa(falhar ? falha.resultado : S_OK)},
                   {"janela_valida", ::IsWindow(pai) != FALSE}});
    if (falhar) {
      // The call itself succeeds and the injected code reaches the handler later, so the shell has
      // to look at the handler's result.
      postar([h = emprestado(h), r = falha.resultado] { h->Invoke(r, nullptr); });
      return S_OK;
    }
    auto* vista = new Vista(this, ++vistas_criadas_);
    vista->janela_ = pai;
    // The list keeps the reference the view was created with and never releases it; the controller
    // adds its own.
    vistas.push_back(vista);
    AddRef();  // the view's; views and their environment live as long as the process
    Com<Controlador> controlador(new Controlador(vista));
    // The posted work holds the handler and the controller until Invoke returns. After that the
    // controller lives on only if the shell took a reference.
    postar([h = emprestado(h), controlador] { h->Invoke(S_OK, controlador.get()); });
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream* conteudo, int status, LPCWSTR razao, LPCWSTR cabecalhos,
                                                      wv2::ICoreWebView2WebResourceResponse** saida) override {
    if (!saida) return E_POINTER;
    // The reference it is created with passes to the caller.
    auto* r = new Resposta();
    r->status = status;
    r->razao = utf8(razao);
    const std::string todos = utf8(cabecalhos);
    // "A: 1\r\nB: 2" gives two headers. The last one needs no line end, a piece without ": " is
    // skipped, and a repeated name keeps its last value.
    for (size_t i = 0; i < todos.size();) {
      size_t fim = todos.find("\r\n", i);
      if (fim == std::string::npos) fim = todos.size();
      const std::string l = todos.substr(i, fim - i);
      if (auto dois = l.find(": "); dois != std::string::npos) r->cabecalhos[l.substr(0, dois)] = l.substr(dois + 2);
      i = fim + 2;
    }
    // Copies the stream from its current position until a read fails or brings nothing. Without a
    // stream the body stays empty.
    if (conteudo) {
      char pedaco[65536];
      ULONG lidos = 0;
      while (SUCCEEDED(conteudo->Read(pedaco, sizeof pedaco, &lidos)) && lidos > 0) r->corpo.append(pedaco, lidos);
    }
    *saida = r;
    return S_OK;
  }
  ORVAN_FALSO_VAGA(get_BrowserVersionString)
  ORVAN_FALSO_VAGA(add_NewBrowserVersionAvailable)
  ORVAN_FALSO_VAGA(remove_NewBrowserVersionAvailable)

  std::vector<Vista*> vistas;  // kept alive with the process
  bool morto = false;

 private:
  int vistas_criadas_ = 0;
};

// The browser process (kind 0) takes every view of its environment with it;
// a render process (any other kind) only this one.
void Vista::falhar_processo(int tipo) {
  registrar(linha("processo", {{"tipo", tipo}}));
  std::vector<Vista*> atingidas{this};
  // The environment's list includes this view. All of them are marked dead before any notice is
  // posted, so a handler told about one view already finds the others refusing calls.
  if (tipo == 0) {
    ambiente_->morto = true;
    atingidas = ambiente_->vistas;
    for (Vista* v : atingidas) v->morrer();
  } else if (tipo == 1) {
    // The view is not dead, so the shell can navigate it again; the new number only stops the page
    // that was running. For kinds other than 0 and 1 the page goes on and the handlers are just
    // told.
    ++geracao_;  // the page is gone until it is loaded again
  }
  for (Vista* v : atingidas) {
    // Keeps the view alive until its posted notice has run.
    v->AddRef();
    postar([v, tipo] {
      v->avisar_falha(tipo);
      v->Release();
    });
  }
}

}  // namespace

// Counts and chooses the outcome as the controller's creation does, with a counter of its own. It
// expects a handler, which entrar has checked. The data folder is not used here, as entrar has
// already recorded it.
HRESULT criar_ambiente(const char* entrada, LPCWSTR, wv2::ICriacaoDoAmbiente* ao_criar) {
  const int tentativa = contar("ambiente");
  const Falha& falha = controle().ambiente;
  const bool falhar = falha.ativa && (falha.vezes == 0 || tentativa <= falha.vezes);
  registrar(Json{{"o", "ambiente"},
                 {"entrada", entrada},
                 {"tentativa", tentativa},
                 {"resultado", hexa(falhar ? falha.resultado : S_OK)}});
  Com<wv2::ICriacaoDoAmbiente> h = emprestado(ao_criar);
  if (falhar) {
    postar([h, r = falha.resultado] { h->Invoke(r, nullptr); });
    return S_OK;
  }
  Com<Ambiente> ambiente(new Ambiente());
  // Both are held until the handler returns; the environment stays alive after that only through
  // references taken by the shell or by its views.
  postar([h, ambiente] { h->Invoke(S_OK, ambiente.get()); });
  return S_OK;
}

}  // namespace orvan::teste::runtime_falso

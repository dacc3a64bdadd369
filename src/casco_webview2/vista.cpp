// The web views of CascoWebView2: the environment, one controller per window,
// the page served from the compiled assets, the page's calls and the scripts
// that answer them. Tested on paper only: no WebView2 runtime runs under Wine.
#include <shlwapi.h>

#include "casco_webview2/janela.hpp"
#include "casco_webview2/janelas.hpp"
#include "registro/registro.hpp"

namespace orvan::casco_webview2 {

namespace {

using plataforma::para_utf16;

std::string hresult(HRESULT h) {
  char texto[16];
  std::snprintf(texto, sizeof texto, "0x%08lx", static_cast<unsigned long>(h));
  return texto;
}

bool da_origem(const std::string& uri) {
  const std::string raiz = std::string(kOrigem) + "/";
  return uri.compare(0, raiz.size(), raiz) == 0;
}

}  // namespace

Feito<> CascoWebView2::criar_ambiente(CriarAmbiente criar, const std::filesystem::path& pasta_de_dados) {
  auto ao_criar =
      manipulador<wv2::ICriacaoDoAmbiente, wv2::IID_CriacaoDoAmbiente, HRESULT, wv2::ICoreWebView2Environment*>(
          [this](HRESULT resultado, wv2::ICoreWebView2Environment* ambiente) -> HRESULT {
            if (FAILED(resultado) || !ambiente) {
              registrar("[janela] o WebView2 nao criou o ambiente: " + hresult(resultado));
              return S_OK;
            }
            ambiente_ = Com<wv2::ICoreWebView2Environment>::emprestado(ambiente);
            for (auto& [rotulo, j] : janelas_) criar_vista(*j);
            return S_OK;
          });
  const HRESULT h = criar(nullptr, pasta_de_dados.wstring().c_str(), nullptr, ao_criar.get());
  if (FAILED(h)) return erro("CreateCoreWebView2EnvironmentWithOptions: " + hresult(h));
  return feito;
}

void CascoWebView2::criar_vista(Janela& j) {
  auto ao_criar =
      manipulador<wv2::ICriacaoDoControlador, wv2::IID_CriacaoDoControlador, HRESULT, wv2::ICoreWebView2Controller*>(
          [this, rotulo = j.rotulo](HRESULT resultado, wv2::ICoreWebView2Controller* controlador) -> HRESULT {
            Janela* alvo = achar(rotulo);
            if (!alvo) return S_OK;  // closed meanwhile
            if (FAILED(resultado) || !controlador) {
              registrar("[janela] o WebView2 nao criou a vista da janela " + rotulo + ": " + hresult(resultado));
              return S_OK;
            }
            alvo->controlador = Com<wv2::ICoreWebView2Controller>::emprestado(controlador);
            if (FAILED(controlador->get_CoreWebView2(alvo->vista.saida())) || !alvo->vista) {
              registrar("[janela] a vista da janela " + rotulo + " veio sem ICoreWebView2");
              return S_OK;
            }
            preparar_vista(*alvo);
            return S_OK;
          });
  const HRESULT h = ambiente_->CreateCoreWebView2Controller(j.janela, ao_criar.get());
  if (FAILED(h)) registrar("[janela] CreateCoreWebView2Controller(" + j.rotulo + "): " + hresult(h));
}

void CascoWebView2::preparar_vista(Janela& j) {
  wv2::ICoreWebView2* v = j.vista.get();
  Com<wv2::ICoreWebView2Settings> ajustes;
  if (SUCCEEDED(v->get_Settings(ajustes.saida())) && ajustes) {
    ajustes->put_IsScriptEnabled(TRUE);
    ajustes->put_IsWebMessageEnabled(TRUE);
    ajustes->put_AreDefaultScriptDialogsEnabled(FALSE);
    ajustes->put_IsStatusBarEnabled(FALSE);
    ajustes->put_AreHostObjectsAllowed(FALSE);
    ajustes->put_IsZoomControlEnabled(FALSE);  // the zoom is the work-area fit's alone
#ifdef ORVAN_DEPURACAO
    ajustes->put_AreDevToolsEnabled(TRUE);
    ajustes->put_AreDefaultContextMenusEnabled(TRUE);
#else
    ajustes->put_AreDevToolsEnabled(FALSE);
    ajustes->put_AreDefaultContextMenusEnabled(FALSE);
#endif
  }
  Com<wv2::ICoreWebView2Controller2> controlador2;
  if (SUCCEEDED(j.controlador->QueryInterface(wv2::IID_Controller2, reinterpret_cast<void**>(controlador2.saida()))))
    controlador2->put_DefaultBackgroundColor(wv2::Cor{255, GetRValue(kFundo), GetGValue(kFundo), GetBValue(kFundo)});

  wv2::Ficha ficha{};
  // Only our own origin loads in the views: links elsewhere go through commands.
  v->add_NavigationStarting(
      manipulador<wv2::IAoComecarNavegacao, wv2::IID_AoComecarNavegacao, wv2::ICoreWebView2*,
                  wv2::INavegacaoComecando*>([](wv2::ICoreWebView2*, wv2::INavegacaoComecando* args) -> HRESULT {
        TextoDoCom uri;
        if (FAILED(args->get_Uri(uri.saida())) || !da_origem(uri.utf8())) args->put_Cancel(TRUE);
        return S_OK;
      }).get(),
      &ficha);
  v->add_NewWindowRequested(
      manipulador<wv2::IAoPedirNovaJanela, wv2::IID_AoPedirNovaJanela, wv2::ICoreWebView2*,
                  wv2::INovaJanelaPedida*>([](wv2::ICoreWebView2*, wv2::INovaJanelaPedida* args) -> HRESULT {
        args->put_Handled(TRUE);  // no new windows, and nothing opened for them
        return S_OK;
      }).get(),
      &ficha);
  v->add_WebResourceRequested(
      manipulador<wv2::IAoPedirRecurso, wv2::IID_AoPedirRecurso, wv2::ICoreWebView2*, wv2::IRecursoPedido*>(
          [this](wv2::ICoreWebView2*, wv2::IRecursoPedido* args) { return servir(args); })
          .get(),
      &ficha);
  v->AddWebResourceRequestedFilter(para_utf16(std::string(kOrigem) + "/*").c_str(), wv2::kContextoTodos);
  v->add_WebMessageReceived(
      manipulador<wv2::IAoReceberMensagem, wv2::IID_AoReceberMensagem, wv2::ICoreWebView2*, wv2::IMensagemRecebida*>(
          [this, rotulo = j.rotulo](wv2::ICoreWebView2*, wv2::IMensagemRecebida* args) -> HRESULT {
            receber(rotulo, args);
            return S_OK;
          })
          .get(),
      &ficha);

  RECT r{};
  ::GetClientRect(j.janela, &r);
  j.controlador->put_Bounds(r);
  if (j.zoom) j.controlador->put_ZoomFactor(*j.zoom);
  // The page loads once the bridge is registered, so its first script finds it.
  v->AddScriptToExecuteOnDocumentCreated(
      para_utf16(script_da_ponte(j.base_dos_canais)).c_str(),
      manipulador<wv2::IScriptAcrescentado, wv2::IID_ScriptAcrescentado, HRESULT, LPCWSTR>([this, rotulo = j.rotulo](
                                                                                               HRESULT resultado,
                                                                                               LPCWSTR) -> HRESULT {
        Janela* alvo = achar(rotulo);
        if (!alvo || !alvo->vista) return S_OK;
        if (FAILED(resultado)) {
          registrar("[janela] a ponte nao entrou na vista da janela " + rotulo + ": " + hresult(resultado));
          return S_OK;
        }
        alvo->vista->Navigate(para_utf16(std::string(kOrigem) + "/" + alvo->pagina).c_str());
        return S_OK;
      }).get());
}

HRESULT CascoWebView2::servir(wv2::IRecursoPedido* args) {
  Com<wv2::IPedidoDeRecurso> pedido;
  TextoDoCom uri;
  if (FAILED(args->get_Request(pedido.saida())) || !pedido || FAILED(pedido->get_Uri(uri.saida()))) return S_OK;
  const std::string endereco = uri.utf8();
  if (!da_origem(endereco) || !ambiente_) return S_OK;
  auto r = casco_comum::responder_recurso(recursos_, politica_, std::string_view(endereco).substr(sizeof kOrigem - 1));
  std::string cabecalhos;
  for (const auto& [nome, valor] : r.cabecalhos) cabecalhos += nome + ": " + valor + "\r\n";
  Com<IStream> corpo(
      ::SHCreateMemStream(reinterpret_cast<const BYTE*>(r.corpo.data()), static_cast<UINT>(r.corpo.size())));
  Com<wv2::ICoreWebView2WebResourceResponse> resposta;
  if (FAILED(ambiente_->CreateWebResourceResponse(corpo.get(), r.status, para_utf16(r.razao).c_str(),
                                                  para_utf16(cabecalhos).c_str(), resposta.saida())))
    return S_OK;
  return args->put_Response(resposta.get());
}

void CascoWebView2::executar_script(Janela& j, const std::string& script) {
  if (j.vista) j.vista->ExecuteScript(para_utf16(script).c_str(), nullptr);
}

void CascoWebView2::receber(const std::string& rotulo, wv2::IMensagemRecebida* args) {
  Janela* j = achar(rotulo);
  if (!j) return;
  TextoDoCom origem, texto;
  // Only our own pages talk to the core.
  if (FAILED(args->get_Source(origem.saida())) || !da_origem(origem.utf8())) return;
  if (FAILED(args->TryGetWebMessageAsString(texto.saida()))) return;
  auto pedido = ler_pedido(texto.utf8());
  if (!pedido) return;  // no id to answer: the page's own fault, nothing waits
  const uint64_t id = pedido->id;
  if (pedido->nome.rfind(kPrefixoDaJanela, 0) == 0) {
    auto feito_ = operar_pela_pagina(*j, std::string_view(pedido->nome).substr(kPrefixoDaJanela.size()));
    fila_->postar(
        [this, rotulo,
         script = script_da_resposta(id, feito_ ? Resposta::ok(nullptr) : Resposta::do_casco(feito_.erro()))] {
          if (Janela* alvo = achar(rotulo)) executar_script(*alvo, script);
        });
    return;
  }
  ++chamadas_em_curso_;
  montagem_.despachar(*this, std::move(pedido->nome), std::move(pedido->args), [this, rotulo, id](Resposta r) {
    fila_->postar([this, rotulo, script = script_da_resposta(id, r)] {
      if (Janela* alvo = achar(rotulo)) executar_script(*alvo, script);
      --chamadas_em_curso_;
      if (saida_pedida_ && chamadas_em_curso_ == 0) sair();
    });
  });
}

Feito<> CascoWebView2::operar_pela_pagina(Janela& j, std::string_view operacao) {
  if (operacao == "arrastar") {
    // The system's own move loop, as a press on a title bar would start it;
    // the web view holds the mouse capture until we release it.
    ::ReleaseCapture();
    ::PostMessageW(j.janela, WM_SYSCOMMAND, SC_MOVE | HTCAPTION, 0);
    return feito;
  }
  if (operacao == "minimizar") {
    ::ShowWindow(j.janela, SW_MINIMIZE);
    return feito;
  }
  if (operacao == "fechar") {
    // After the reply has left (queued behind it).
    fila_->postar([this, rotulo = j.rotulo] {
      fila_->postar([this, rotulo] {
        if (Janela* alvo = achar(rotulo)) ::DestroyWindow(alvo->janela);
      });
    });
    return feito;
  }
  return erro("operacao de janela desconhecida: " + std::string(operacao));
}

void CascoWebView2::emitir(const std::string& evento, const Json& carga) {
  if (!fila_) return;
  fila_->postar([this, script = script_do_evento(evento, carga)] {
    for (auto& [rotulo, j] : janelas_) executar_script(*j, script);
  });
}

void CascoWebView2::enviar_no_canal(uint32_t canal, const Json& mensagem) {
  if (!fila_) return;
  // The index is taken and the delivery queued under one lock, so the page
  // gets the messages of a channel in index order.
  std::lock_guard t(trava_dos_canais_);
  const uint32_t indice = indices_[canal]++;
  fila_->postar([this, canal, script = script_do_canal(canal, indice, mensagem)] {
    const uint32_t base = canal & ~((1u << kBitsDoCanal) - 1);
    for (auto& [rotulo, j] : janelas_)
      if (j->base_dos_canais == base) executar_script(*j, script);
  });
}

}  // namespace orvan::casco_webview2

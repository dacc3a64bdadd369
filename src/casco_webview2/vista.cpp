// The web views of CascoWebView2: the environment, one controller per window,
// what happens when the runtime fails to make them or loses its processes,
// the page served from the compiled assets, the page's calls and the scripts
// that answer them. Wine has no WebView2 runtime: the tests run this against
// a stand-in written from our own declarations (see LEIAME.md).
#include <shlwapi.h>

#include <cstdio>
#include <iterator>
#include <optional>

#include "casco_webview2/janela.hpp"
#include "casco_webview2/janelas.hpp"
#include "registro/registro.hpp"

namespace orvan::casco_webview2 {

namespace {

using plataforma::para_utf16;

bool da_origem(const std::string& uri) {
  const std::string raiz = std::string(kOrigem) + "/";
  return uri.compare(0, raiz.size(), raiz) == 0;
}

bool abre_primeiro(const CascoWebView2::Janela& j) { return j.rotulo == kJanelas.front().rotulo; }

// COREWEBVIEW2_PROCESS_FAILED_KIND, for the log.
std::string nome_do_processo(int tipo) {
  static constexpr const char* kNomes[] = {"navegador",
                                           "pagina",
                                           "pagina sem resposta",
                                           "pagina de um quadro",
                                           "utilitario",
                                           "auxiliar da caixa de areia",
                                           "GPU",
                                           "plugin PPAPI",
                                           "corretor PPAPI",
                                           "desconhecido"};
  if (tipo < 0 || tipo >= static_cast<int>(std::size(kNomes))) return "desconhecido";
  return kNomes[tipo];
}

// A later settings interface, or a line saying the runtime lacks it.
template <class I>
Com<I> pedir(IUnknown* objeto, const GUID& iid, const char* nome) {
  Com<I> saida;
  const HRESULT h = objeto->QueryInterface(iid, reinterpret_cast<void**>(saida.saida()));
  if (FAILED(h) || !saida) {
    registrar(std::string("[janela] o WebView2 nao tem ") + nome + ": " + hresult(h));
    return {};
  }
  return saida;
}

// What a player never needs from a browser: the launcher's page is the whole
// program. Off before the first navigation.
void ajustar(wv2::ICoreWebView2Settings* ajustes) {
  ajustes->put_IsScriptEnabled(TRUE);
  ajustes->put_IsWebMessageEnabled(TRUE);
  ajustes->put_AreDefaultScriptDialogsEnabled(FALSE);
  ajustes->put_IsStatusBarEnabled(FALSE);
  ajustes->put_AreHostObjectsAllowed(FALSE);
  ajustes->put_IsZoomControlEnabled(FALSE);  // the zoom is the work-area fit's alone
#ifdef ORVAN_DEPURACAO
  // A developer keeps the tools, their keys (F12) and the context menu.
  constexpr BOOL kDoDesenvolvedor = TRUE;
#else
  constexpr BOOL kDoDesenvolvedor = FALSE;
#endif
  ajustes->put_AreDevToolsEnabled(kDoDesenvolvedor);
  ajustes->put_AreDefaultContextMenusEnabled(kDoDesenvolvedor);
  // F5 and Ctrl+R would reload the page under the core's feet, Ctrl+P print,
  // Ctrl+F search it.
  if (auto a3 = pedir<wv2::ICoreWebView2Settings3>(ajustes, wv2::IID_Settings3, "ICoreWebView2Settings3"))
    a3->put_AreBrowserAcceleratorKeysEnabled(kDoDesenvolvedor);
  // A fixed 900x600 page: no pinch zoom, no swiping back or forward.
  if (auto a5 = pedir<wv2::ICoreWebView2Settings5>(ajustes, wv2::IID_Settings5, "ICoreWebView2Settings5"))
    a5->put_IsPinchZoomEnabled(FALSE);
  if (auto a6 = pedir<wv2::ICoreWebView2Settings6>(ajustes, wv2::IID_Settings6, "ICoreWebView2Settings6"))
    a6->put_IsSwipeNavigationEnabled(FALSE);
}

}  // namespace

std::string hresult(HRESULT h) {
  char texto[16];
  std::snprintf(texto, sizeof texto, "0x%08lx", static_cast<unsigned long>(h));
  return texto;
}

std::string texto_das_vistas_que_falharam(HRESULT h) {
  return "o WebView2 nao abriu as janelas do launcher (erro " + hresult(h) +
         "); abra o launcher de novo e, se repetir, reinstale o Microsoft Edge WebView2 Runtime pelo site da "
         "Microsoft";
}

HRESULT CascoWebView2::criar_ambiente() {
  const uint32_t geracao = ++geracao_;
  auto ao_criar =
      manipulador<wv2::ICriacaoDoAmbiente, wv2::IID_CriacaoDoAmbiente, HRESULT, wv2::ICoreWebView2Environment*>(
          [this, geracao](HRESULT resultado, wv2::ICoreWebView2Environment* ambiente) -> HRESULT {
            if (acabando_ || geracao != geracao_) return S_OK;
            if (FAILED(resultado) || !ambiente) {
              registrar("[janela] o WebView2 nao criou o ambiente: " + hresult(resultado));
              criacao_falhou(FAILED(resultado) ? resultado : E_POINTER);
              return S_OK;
            }
            ambiente_ = Com<wv2::ICoreWebView2Environment>::emprestado(ambiente);
            // In the table's order (the splash first); a failure on the way
            // may start another environment, which makes its own views.
            for (const auto& configuracao : kJanelas) {
              if (acabando_ || geracao != geracao_) break;
              if (Janela* j = achar(configuracao.rotulo)) criar_vista(*j);
            }
            return S_OK;
          });
  return runtime_->criar(pasta_de_dados_.wstring().c_str(), ao_criar.get());
}

void CascoWebView2::fechar_vista(Janela& j) {
  if (j.controlador) j.controlador->Close();
  j.controlador = {};
  j.vista = {};
  j.ponte_pronta = false;
  j.navegou = false;
  j.sem_resposta_dita = false;
}

void CascoWebView2::criar_vista(Janela& j) {
  fechar_vista(j);
  j.trocando = false;
  // 256 bases (the bits above kBitsDoCanal): far more views than one run makes.
  j.base_dos_canais = (proxima_base_++ & 0xffu) << kBitsDoCanal;
  auto ao_criar =
      manipulador<wv2::ICriacaoDoControlador, wv2::IID_CriacaoDoControlador, HRESULT, wv2::ICoreWebView2Controller*>(
          [this, rotulo = j.rotulo, base = j.base_dos_canais, geracao = geracao_](
              HRESULT resultado, wv2::ICoreWebView2Controller* controlador) -> HRESULT {
            Janela* alvo = achar(rotulo);
            if (acabando_ || geracao != geracao_ || !alvo || alvo->base_dos_canais != base) {
              // Closed or replaced meanwhile.
              if (SUCCEEDED(resultado) && controlador) controlador->Close();
              return S_OK;
            }
            if (FAILED(resultado) || !controlador) {
              registrar("[janela] o WebView2 nao criou a vista da janela " + rotulo + ": " + hresult(resultado));
              criacao_falhou(FAILED(resultado) ? resultado : E_POINTER);
              return S_OK;
            }
            alvo->controlador = Com<wv2::ICoreWebView2Controller>::emprestado(controlador);
            if (FAILED(controlador->get_CoreWebView2(alvo->vista.saida())) || !alvo->vista) {
              registrar("[janela] a vista da janela " + rotulo + " veio sem ICoreWebView2");
              criacao_falhou(E_NOINTERFACE);
              return S_OK;
            }
            preparar_vista(*alvo);
            return S_OK;
          });
  const HRESULT h = ambiente_->CreateCoreWebView2Controller(j.janela, ao_criar.get());
  if (FAILED(h)) {
    registrar("[janela] CreateCoreWebView2Controller(" + j.rotulo + "): " + hresult(h));
    criacao_falhou(h);
  }
}

// One retry from a new environment, except where the runtime says that
// cannot help (another process holds the user data folder in another mode).
void CascoWebView2::criacao_falhou(HRESULT h) {
  if (acabando_) return;
  if (h == HRESULT_FROM_WIN32(ERROR_INVALID_STATE) || tentou_de_novo_) {
    const std::string texto = texto_das_vistas_que_falharam(h);
    registrar("[abertura] o launcher nao subiu: " + texto);
    return acabar(texto);
  }
  tentou_de_novo_ = true;
  registrar("[janela] tento de novo com um ambiente novo");
  recomecar();
}

// Every view closed and a new environment asked for. Later reports of the
// current generation are moot at once; the work itself waits for the
// runtime's handler that got here to return.
void CascoWebView2::recomecar() {
  ++geracao_;
  fila_->postar([this] {
    if (acabando_) return;
    for (auto& [rotulo, j] : janelas_) fechar_vista(*j);
    ambiente_ = {};
    if (const HRESULT h = criar_ambiente(); FAILED(h)) {
      const std::string texto = texto_das_vistas_que_falharam(h);
      registrar("[abertura] o launcher nao subiu: " + texto);
      acabar(texto);
    }
  });
}

// Ends the process as a failed start does: the windows go, then (in main) the
// message box, and the exit code is 1.
void CascoWebView2::acabar(const std::string& texto_da_caixa) {
  if (acabando_ || saiu_) return;
  acabando_ = true;
  falha_ = texto_da_caixa;
  saida_pedida_ = true;
  codigo_de_saida_ = 1;
  fila_->postar([this] { sair(); });
}

void CascoWebView2::processo_falhou(const std::string& rotulo, uint32_t base, uint32_t geracao, int tipo) {
  Janela* j = achar(rotulo);
  // Every view of an environment reports its browser process; the first
  // report acts, the rest belong to a dropped generation.
  if (acabando_ || geracao != geracao_ || !j || j->base_dos_canais != base || j->trocando) return;
  if (tipo == wv2::kPaginaSemResposta) {
    if (j->sem_resposta_dita) return;
    j->sem_resposta_dita = true;
  }
  registrar("[janela] falha de processo do WebView2 na janela " + rotulo + ": " + nome_do_processo(tipo) + " (" +
            std::to_string(tipo) + ")");
  if (tipo == wv2::kProcessoDoNavegador) {
    if (refez_) {
      registrar("[janela] o navegador do WebView2 caiu de novo; o launcher fecha");
      return acabar(kWebView2Parou);
    }
    refez_ = true;
    registrar("[janela] refaco as vistas com um ambiente novo");
    return recomecar();
  }
  if (tipo == wv2::kProcessoDaPagina) {
    if (j->recarregou) {
      registrar("[janela] a pagina da janela " + rotulo + " caiu de novo; o launcher fecha");
      return acabar(kWebView2Parou);
    }
    j->recarregou = true;
    j->trocando = true;
    registrar("[janela] recarrego a pagina da janela " + rotulo);
    // A new view loads the page again; not from inside the old view's handler.
    fila_->postar([this, rotulo] {
      Janela* alvo = achar(rotulo);
      if (!acabando_ && alvo && alvo->trocando && ambiente_) criar_vista(*alvo);
    });
  }
}

void CascoWebView2::preparar_vista(Janela& j) {
  wv2::ICoreWebView2* v = j.vista.get();
  Com<wv2::ICoreWebView2Settings> ajustes;
  if (SUCCEEDED(v->get_Settings(ajustes.saida())) && ajustes) ajustar(ajustes.get());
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
  v->add_ProcessFailed(
      manipulador<wv2::IAoFalharProcesso, wv2::IID_AoFalharProcesso, wv2::ICoreWebView2*,
                  wv2::IProcessoFalhou*>([this, rotulo = j.rotulo, base = j.base_dos_canais, geracao = geracao_](
                                             wv2::ICoreWebView2*, wv2::IProcessoFalhou* args) -> HRESULT {
        int tipo = -1;
        if (FAILED(args->get_ProcessFailedKind(&tipo))) tipo = -1;
        processo_falhou(rotulo, base, geracao, tipo);
        return S_OK;
      }).get(),
      &ficha);

  RECT r{};
  ::GetClientRect(j.janela, &r);
  j.controlador->put_Bounds(r);
  if (j.zoom) j.controlador->put_ZoomFactor(*j.zoom);
  if (j.minimizada) j.controlador->put_IsVisible(FALSE);
  // The page loads once the bridge is registered, so its first script finds it.
  v->AddScriptToExecuteOnDocumentCreated(
      para_utf16(script_da_ponte(j.base_dos_canais)).c_str(),
      manipulador<wv2::IScriptAcrescentado, wv2::IID_ScriptAcrescentado, HRESULT, LPCWSTR>([this, rotulo = j.rotulo,
                                                                                            base = j.base_dos_canais](
                                                                                               HRESULT resultado,
                                                                                               LPCWSTR) -> HRESULT {
        Janela* alvo = achar(rotulo);
        if (!alvo || !alvo->vista || alvo->base_dos_canais != base) return S_OK;
        if (FAILED(resultado)) {
          registrar("[janela] a ponte nao entrou na vista da janela " + rotulo + ": " + hresult(resultado));
          return S_OK;
        }
        alvo->ponte_pronta = true;
        navegar_se_puder(*alvo);
        return S_OK;
      }).get());
}

// The splash's page loads alone: both pages starting at once would share the
// runtime's start-up between them while the player still sees nothing.
void CascoWebView2::navegar_se_puder(Janela& j) {
  if (acabando_ || !j.vista || !j.ponte_pronta || j.navegou) return;
  const bool primeira = abre_primeiro(j);
  if (!primeira && !paginas_liberadas_) return;
  j.navegou = true;
  j.vista->Navigate(para_utf16(std::string(kOrigem) + "/" + j.pagina).c_str());
  if (primeira && !paginas_liberadas_) ::SetTimer(j.janela, kTemporizadorDasPaginas, kPrazoDasOutrasPaginasMs, nullptr);
}

void CascoWebView2::liberar_as_paginas() {
  if (paginas_liberadas_) return;
  paginas_liberadas_ = true;
  if (Janela* primeira = achar(kJanelas.front().rotulo)) ::KillTimer(primeira->janela, kTemporizadorDasPaginas);
  for (const auto& configuracao : kJanelas)
    if (Janela* j = achar(configuracao.rotulo)) navegar_se_puder(*j);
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
  // Answered here, without the core: a refused request and the window's own operations.
  std::optional<Resposta> daqui;
  if (pedido->recusa) {
    daqui = Resposta::do_casco(*pedido->recusa);
  } else if (pedido->nome.rfind(kPrefixoDaJanela, 0) == 0) {
    auto feito_ = operar_pela_pagina(*j, std::string_view(pedido->nome).substr(kPrefixoDaJanela.size()));
    daqui = feito_ ? Resposta::ok(nullptr) : Resposta::do_casco(feito_.erro());
  }
  if (daqui) {
    fila_->postar([this, rotulo, script = script_da_resposta(id, *daqui)] {
      if (Janela* alvo = achar(rotulo)) executar_script(*alvo, script);
    });
    return;
  }
  ++chamadas_em_curso_;
  // An answer is for the page that asked: after a reload, ids start again.
  const uint32_t base = j->base_dos_canais;
  montagem_.despachar(*this, std::move(pedido->nome), std::move(pedido->args), [this, rotulo, base, id](Resposta r) {
    fila_->postar([this, rotulo, base, script = script_da_resposta(id, r)] {
      if (Janela* alvo = achar(rotulo); alvo && alvo->base_dos_canais == base) executar_script(*alvo, script);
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

Feito<> CascoWebView2::emitir(const std::string& evento, const Json& carga) {
  if (!fila_) return erro("o casco ainda nao abriu as janelas");
  auto entrega = entregas_.abrir();
  if (!entrega) return erro(entrega.erro());
  if (fila_->na_thread_da_fila()) return erro("a emissao nao espera na thread das janelas");
  fila_->postar([this, entrega = *entrega, script = para_utf16(script_do_evento(evento, carga))] {
    entrega->esperar_janelas(janelas_.size());
    for (auto& [rotulo, j] : janelas_) {
      if (!j->vista) {
        entrega->janela_respondeu(rotulo, false, "a vista ainda nao existe");
        continue;
      }
      // The page's bridge answers true; anything else means it did not take the event.
      auto ao_executar = manipulador<wv2::IScriptExecutado, wv2::IID_ScriptExecutado, HRESULT, LPCWSTR>(
          [entrega, rotulo](HRESULT resultado, LPCWSTR json) {
            if (FAILED(resultado))
              entrega->janela_respondeu(rotulo, false, "ExecuteScript falhou (" + hresult(resultado) + ")");
            else
              entrega->janela_respondeu(rotulo, json && std::wstring_view(json) == L"true");
            return S_OK;
          });
      if (HRESULT r = j->vista->ExecuteScript(script.c_str(), ao_executar.get()); FAILED(r))
        entrega->janela_respondeu(rotulo, false, "ExecuteScript recusou (" + hresult(r) + ")");
    }
  });
  return (*entrega)->aguardar();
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

// CascoGtk: the application's start, its event loop and how it ends, and the
// page's calls to the core. The window table is in janelas.cpp.
#include "casco_gtk/casco_gtk.hpp"

#include <glib-unix.h>

#include <cstdlib>

#include "casco_gtk/abridor.hpp"
#include "casco_gtk/carga_adiada.hpp"
#include "casco_gtk/correcoes.hpp"
#include "casco_gtk/egl_sem_gpu.hpp"
#include "casco_gtk/esquema.hpp"
#include "casco_gtk/janela.hpp"
#include "casco_gtk/ponte.hpp"
#include "casco_gtk/trava_de_instancia.hpp"
#include "nucleo/definicoes.hpp"
#include "registro/registro.hpp"

namespace orvan::casco_gtk {

namespace {

constexpr const char* kCssDoFundo = "window { background-color: #0d0b0a; }";

// A page's call waiting for its answer; the references keep the reply and its
// JavaScript context alive until then.
struct Chamada {
  Guarda<WebKitScriptMessageReply, webkit_script_message_reply_unref> resposta;
  Ref<JSCContext> contexto;

  Chamada(WebKitScriptMessageReply* r, JSCContext* c)
      : resposta(webkit_script_message_reply_ref(r)), contexto(nova_ref(c)) {}

  void responder(const std::string& texto) const {
    Ref<JSCValue> v(jsc_value_new_string(contexto.get(), texto.c_str()));
    webkit_script_message_reply_return_value(resposta.get(), v.get());
  }
};

}  // namespace

CascoGtk::CascoGtk(std::span<const Recurso> recursos, std::string politica, Variante variante)
    : recursos_(recursos), politica_(std::move(politica)), variante_(std::move(variante)) {}

CascoGtk::~CascoGtk() = default;  // the launcher ends without tearing GTK down

// GIO is thread-safe, and a launch may wait on D-Bus and on xdg-open: this
// stays on the caller's thread (a command's), never on the GTK thread.
Feito<> CascoGtk::abrir(const std::string& alvo) {
  if (fila_ && fila_->na_thread_da_fila()) return erro("o abridor nao roda na thread do GTK");
  return abrir_com_o_sistema(alvo);
}

std::optional<std::filesystem::path> CascoGtk::pasta_de_registro() {
  const char* dados = g_get_user_data_dir();
  if (!dados || !*dados) return std::nullopt;
  return std::filesystem::path(dados) / kIdentificador / "logs";
}

namespace {

struct RespostaDaJanela {
  std::shared_ptr<casco_comum::Entrega> entrega;
  std::string rotulo;
};

void ao_avaliar_o_evento(GObject* vista, GAsyncResult* resultado, gpointer dados) {
  std::unique_ptr<RespostaDaJanela> resposta(static_cast<RespostaDaJanela*>(dados));
  GError* falha = nullptr;
  Ref<JSCValue> valor(webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(vista), resultado, &falha));
  ErroDoGlib posse_da_falha(falha);
  if (falha) return resposta->entrega->janela_respondeu(resposta->rotulo, false, falha->message);
  resposta->entrega->janela_respondeu(resposta->rotulo,
                                      valor && jsc_value_is_boolean(valor.get()) && jsc_value_to_boolean(valor.get()));
}

}  // namespace

Feito<> CascoGtk::emitir(const std::string& evento, const Json& carga) {
  if (!fila_) return erro("o casco ainda nao abriu as janelas");
  auto entrega = entregas_.abrir();
  if (!entrega) return erro(entrega.erro());
  if (fila_->na_thread_da_fila()) return erro("a emissao nao espera na thread do GTK");
  fila_->postar([this, entrega = *entrega, script = script_do_evento(evento, carga)] {
    entrega->esperar_janelas(janelas_.size());
    for (auto& [rotulo, j] : janelas_)
      webkit_web_view_evaluate_javascript(j->vista, script.c_str(), -1, nullptr, nullptr, nullptr, ao_avaliar_o_evento,
                                          new RespostaDaJanela{entrega, rotulo});
  });
  return (*entrega)->aguardar();
}

void CascoGtk::enviar_no_canal(uint32_t canal, const Json& mensagem) {
  if (!fila_) return;
  // The index is taken and the delivery queued under one lock, so the page
  // gets the messages of a channel in index order.
  std::lock_guard t(trava_dos_canais_);
  const uint32_t indice = indices_[canal]++;
  fila_->postar([this, canal, script = script_do_canal(canal, indice, mensagem)] {
    const uint32_t base = canal & ~((1u << kBitsDoCanal) - 1);
    for (auto& [rotulo, j] : janelas_)
      if (j->base_dos_canais == base)
        webkit_web_view_evaluate_javascript(j->vista, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
  });
}

void CascoGtk::receber(Janela& j, JSCValue* valor, WebKitScriptMessageReply* resposta) {
  auto chamada = std::make_shared<Chamada>(resposta, jsc_value_get_context(valor));
  // Only our own pages talk to the core.
  if (!da_origem(webkit_web_view_get_uri(j.vista))) {
    chamada->responder(envelope(Resposta::do_casco("origem recusada")));
    return;
  }
  if (!jsc_value_is_string(valor)) {
    chamada->responder(envelope(Resposta::do_casco("pedido da pagina nao e texto")));
    return;
  }
  auto pedido = ler_pedido(TextoDoGlib(jsc_value_to_string(valor)).get());
  if (!pedido) {
    chamada->responder(envelope(Resposta::do_casco(pedido.erro())));
    return;
  }
  if (pedido->nome.rfind(kPrefixoDaJanela, 0) == 0) {
    auto feito_ = operar_pela_pagina(j, std::string_view(pedido->nome).substr(kPrefixoDaJanela.size()));
    // Answered from the queue like every other reply, never inside the handler.
    fila_->postar([chamada, texto = envelope(feito_ ? Resposta::ok(nullptr) : Resposta::do_casco(feito_.erro()))] {
      chamada->responder(texto);
    });
    return;
  }
  ++chamadas_em_curso_;
  montagem_.despachar(*this, std::move(pedido->nome), std::move(pedido->args), [this, chamada](Resposta r) {
    fila_->postar([this, chamada, texto = envelope(r)] {
      chamada->responder(texto);
      --chamadas_em_curso_;
      if (saida_pedida_ && chamadas_em_curso_ == 0) sair();
    });
  });
}

Feito<> CascoGtk::operar_pela_pagina(Janela& j, std::string_view operacao) {
  if (operacao == "arrastar") {
    const GdkEvent* e = j.ultimo_clique.get();
    if (!e || e->type != GDK_BUTTON_PRESS) return erro("arrastar sem um clique na janela");
    gtk_window_begin_move_drag(GTK_WINDOW(j.janela), static_cast<gint>(e->button.button),
                               static_cast<gint>(e->button.x_root), static_cast<gint>(e->button.y_root),
                               e->button.time);
    return feito;
  }
  if (operacao == "minimizar") {
    gtk_window_iconify(GTK_WINDOW(j.janela));
    return feito;
  }
  if (operacao == "fechar") {
    // After the reply has left (queued behind it).
    fila_->postar([this, rotulo = j.rotulo] {
      fila_->postar([this, rotulo] {
        if (Janela* alvo = achar(rotulo)) retirar(*alvo);
      });
    });
    return feito;
  }
  return erro("operacao de janela desconhecida: " + std::string(operacao));
}

Feito<> CascoGtk::encerrar(int codigo) {
  if (!fila_) return erro("o casco ainda nao subiu");
  fila_->postar([this, codigo] {
    if (saida_pedida_) return;  // the first request's code stands
    saida_pedida_ = true;
    codigo_de_saida_ = codigo;
    if (chamadas_em_curso_ == 0) return sair();
    // A call that never answers must not keep the process alive.
    prazo_da_saida_ = g_timeout_add_seconds(
        kPrazoDaSaidaEmSegundos,
        [](gpointer casco) -> gboolean {
          auto* c = static_cast<CascoGtk*>(casco);
          c->prazo_da_saida_ = 0;
          c->sair();
          return G_SOURCE_REMOVE;
        },
        this);
  });
  return feito;
}

// Destroys every window, kept ones included, and ends the event loop.
void CascoGtk::sair() {
  if (saiu_) return;
  saiu_ = true;
  if (prazo_da_saida_) g_source_remove(prazo_da_saida_);
  prazo_da_saida_ = 0;
  std::vector<GtkWidget*> todas;
  for (auto& [rotulo, j] : janelas_) todas.push_back(j->janela);
  for (auto& j : retiradas_) todas.push_back(j->janela);
  for (GtkWidget* w : todas) gtk_widget_destroy(w);  // "destroy" takes each out of the table
  retiradas_.clear();
  gtk_main_quit();
}

void CascoGtk::vigiar_trava(int descritor) {
  g_unix_fd_add(
      descritor, G_IO_IN,
      [](gint fd, GIOCondition, gpointer dados) -> gboolean {
        auto* casco = static_cast<CascoGtk*>(dados);
        while (aceitar_segunda_copia(fd))
          if (casco->montagem_.ao_segundo_lancamento) casco->montagem_.ao_segundo_lancamento(*casco);
        return G_SOURCE_CONTINUE;
      },
      this);
}

Feito<> CascoGtk::construir(Montagem montagem) {
  montagem_ = std::move(montagem);
  // Looked for only when it can be used: a compositing launcher needs GL.
  aplicar_correcoes_de_ambiente("/", variante_.composicao,
                                variante_.composicao ? std::nullopt : fornecedores_egl_sem_gpu());

  int descritor_da_trava = -1;
  if (montagem_.instancia_unica) {
    auto posse = tomar_trava(nome_da_trava(g_get_user_data_dir()));
    if (!posse) {
      registrar("[instancia] esta abertura sobe sem a trava de instancia unica: " + posse.erro());
    } else if (std::holds_alternative<Secundaria>(*posse)) {
      // The first copy brings its window forward; this one ends here.
      std::_Exit(0);
    } else {
      descritor_da_trava = std::get<Primaria>(*posse).descritor;
    }
  }

  if (!gtk_init_check(nullptr, nullptr)) {
    const char* tela = std::getenv("DISPLAY");
    return erro(std::string("o GTK nao abriu a tela (DISPLAY=") + (tela ? tela : "") + ")");
  }
  fila_ = std::make_unique<FilaDoGtk>();
  g_set_prgname(kIdentificador);
  g_set_application_name(kNomeDoProduto);

  // Nothing of the page is kept on disk: its assets are compiled in.
  contexto_.reset(webkit_web_context_new_ephemeral());
  webkit_web_context_set_cache_model(contexto_.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  registrar_esquema(contexto_.get(), recursos_, politica_);
  if (variante_.ao_criar_o_contexto) variante_.ao_criar_o_contexto(contexto_.get(), *this);

  Janela& splash = criar_janela("splash", "splash.html", 440, 300, 0u << kBitsDoCanal, nullptr);
  // The theme loads its files while the web process starts for the splash;
  // both windows are still hidden, so they are styled before they are drawn.
  g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", TRUE, nullptr);
  Ref<GtkCssProvider> css(gtk_css_provider_new());
  gtk_css_provider_load_from_data(css.get(), kCssDoFundo, -1, nullptr);
  gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css.get()),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  Janela& principal = criar_janela("main", nullptr, 900, 600, 1u << kBitsDoCanal, splash.vista);
  carregar_depois_do_splash(splash.vista, principal.vista, kPaginaPrincipal);

  if (descritor_da_trava >= 0) vigiar_trava(descritor_da_trava);
  if (montagem_.preparar) montagem_.preparar(*this);
  return feito;
}

int CascoGtk::rodar() {
  if (!fila_) return 1;
  gtk_main();
  entregas_.encerrar();
  return codigo_de_saida_;
}

}  // namespace orvan::casco_gtk

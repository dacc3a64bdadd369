// CascoWebView2's windows and their operations under Wine. Wine has no
// WebView2 runtime, so a stand-in entry point accepts the request for an
// environment and never answers (the windows are real, no view ever exists),
// or answers every request, later, with a failure.
#include <gtest/gtest.h>
#include <windows.h>

#include <thread>
#include <vector>

#include "apoio/registro_capturado.hpp"
#include "casco_webview2/casco_webview2.hpp"

namespace w = orvan::casco_webview2;

namespace {

orvan::Resultado<w::Runtime> runtime_sem_vistas() {
  return w::Runtime{"teste", "nenhum", "sem vistas", [](LPCWSTR, w::wv2::ICriacaoDoAmbiente*) { return S_OK; }};
}

// Every environment request fails with `falha`, answered from the window
// thread's message loop as the runtime answers (a thread timer: the loop's
// DispatchMessageW runs its procedure).
struct AmbientesQueFalham {
  static inline HRESULT falha = E_FAIL;
  static inline int pedidos = 0;
  static inline std::vector<w::Com<w::wv2::ICriacaoDoAmbiente>> esperando;

  static orvan::Resultado<w::Runtime> runtime() {
    pedidos = 0;
    return w::Runtime{"teste", "nenhum", "falha", [](LPCWSTR, w::wv2::ICriacaoDoAmbiente* ao_criar) {
                        ++pedidos;
                        esperando.push_back(w::Com<w::wv2::ICriacaoDoAmbiente>::emprestado(ao_criar));
                        ::SetTimer(nullptr, 0, 1, &responder);
                        return S_OK;
                      }};
  }
  static void CALLBACK responder(HWND, UINT, UINT_PTR id, DWORD) {
    ::KillTimer(nullptr, id);
    auto todos = std::move(esperando);
    esperando.clear();
    for (auto& h : todos) h->Invoke(falha, nullptr);
  }
};

orvan::Montagem montagem_sem_trava(bool& preparado) {
  orvan::Montagem m;
  m.instancia_unica = false;
  m.preparar = [&preparado](orvan::Casco& casco) { preparado = casco.existe("splash") && casco.existe("main"); };
  return m;
}

}  // namespace

// The operations the splash hand-over and the work-area fit use, called from
// another thread as the core calls them; the loop ends with the last window.
TEST(CascoWebView2, OperacoesDeJanelaEOFimComAUltimaJanela) {
  w::CascoWebView2 casco({}, "", runtime_sem_vistas);
  bool preparado = false;
  auto subiu = casco.construir(montagem_sem_trava(preparado));
  ASSERT_TRUE(subiu) << subiu.erro();
  EXPECT_TRUE(preparado);

  std::thread nucleo([&] {
    // A failed assertion below returns early: the loop must end anyway.
    struct Fim {
      w::CascoWebView2& casco;
      ~Fim() { (void)casco.encerrar(0); }
    } fim{casco};
    auto escala = casco.monitor_da_janela("main");
    ASSERT_TRUE(escala && *escala);
    const double e = (*escala)->escala;
    auto tamanho = casco.tamanho_interno("main");
    ASSERT_TRUE(tamanho);
    EXPECT_EQ(tamanho->largura, static_cast<uint32_t>(900 * e));
    EXPECT_EQ(tamanho->altura, static_cast<uint32_t>(600 * e));

    EXPECT_TRUE(casco.definir_zoom("main", 0.8));  // kept for the view to come
    EXPECT_FALSE(casco.definir_zoom("main", 0.0));
    ASSERT_TRUE(casco.definir_tamanho("main", {700, 500}));
    tamanho = casco.tamanho_interno("main");
    EXPECT_EQ(tamanho->largura, 700u);
    EXPECT_EQ(tamanho->altura, 500u);
    EXPECT_FALSE(casco.definir_tamanho("main", {0, 500}));
    ASSERT_TRUE(casco.mover("main", 37, 41));

    EXPECT_FALSE(*casco.visivel("splash"));
    ASSERT_TRUE(casco.mostrar("splash"));
    EXPECT_TRUE(*casco.visivel("splash"));
    EXPECT_TRUE(casco.desminimizar("splash"));

    EXPECT_FALSE(casco.existe("nenhuma"));
    EXPECT_FALSE(casco.mostrar("nenhuma"));
    EXPECT_FALSE(casco.visivel("nenhuma"));

    ASSERT_TRUE(casco.fechar("splash"));
    EXPECT_FALSE(casco.existe("splash"));
    EXPECT_TRUE(casco.existe("main"));
    ASSERT_TRUE(casco.fechar("main"));
  });
  const int codigo = casco.rodar();
  nucleo.join();
  EXPECT_EQ(codigo, 0);
}

TEST(CascoWebView2, EncerrarFechaTudoComOCodigoPedido) {
  w::CascoWebView2 casco({}, "", runtime_sem_vistas);
  bool preparado = false;
  ASSERT_TRUE(casco.construir(montagem_sem_trava(preparado)));
  std::thread nucleo([&] { EXPECT_TRUE(casco.encerrar(7)); });
  EXPECT_EQ(casco.rodar(), 7);
  nucleo.join();
  EXPECT_FALSE(casco.existe("main"));
}

TEST(CascoWebView2, SemRuntimeNaoSobeEGuardaOMotivo) {
  w::CascoWebView2 casco({}, "", [] { return orvan::Resultado<w::Runtime>(orvan::erro("sem runtime aqui")); });
  bool preparado = false;
  auto subiu = casco.construir(montagem_sem_trava(preparado));
  ASSERT_FALSE(subiu);
  EXPECT_EQ(subiu.erro(), "sem runtime aqui");
  ASSERT_TRUE(casco.falha_ao_subir());
  EXPECT_EQ(*casco.falha_ao_subir(), "sem runtime aqui");
  EXPECT_FALSE(preparado);
}

// An environment that fails later: one retry from a new environment, then the
// end of a failed start (the reason for the box, exit code 1). The runtime's
// "invalid state" is not retried.
TEST(CascoWebView2, CriacaoQueFalhaDepoisTentaUmaVezMaisESaiComUm) {
  struct Caso {
    HRESULT falha;
    int pedidos;
  };
  for (const Caso caso : {Caso{E_FAIL, 2}, Caso{HRESULT_FROM_WIN32(ERROR_INVALID_STATE), 1}}) {
    SCOPED_TRACE(w::hresult(caso.falha));
    orvan::teste::RegistroCapturado registro;
    AmbientesQueFalham::falha = caso.falha;
    w::CascoWebView2 casco({}, "", &AmbientesQueFalham::runtime);
    bool preparado = false;
    auto subiu = casco.construir(montagem_sem_trava(preparado));
    ASSERT_TRUE(subiu) << subiu.erro();
    EXPECT_TRUE(registro.tem("[janela] WebView2 pelo teste, canal nenhum, versao falha"));

    EXPECT_EQ(casco.rodar(), 1);
    EXPECT_EQ(AmbientesQueFalham::pedidos, caso.pedidos);
    const std::string texto = w::texto_das_vistas_que_falharam(caso.falha);
    ASSERT_TRUE(casco.falha_ao_subir());
    EXPECT_EQ(*casco.falha_ao_subir(), texto);
    EXPECT_EQ(registro.quantas_com("[janela] o WebView2 nao criou o ambiente: " + w::hresult(caso.falha)),
              static_cast<size_t>(caso.pedidos));
    EXPECT_EQ(registro.quantas_com("[janela] tento de novo com um ambiente novo"),
              static_cast<size_t>(caso.pedidos - 1));
    EXPECT_TRUE(registro.tem("[abertura] o launcher nao subiu: " + texto));
    EXPECT_FALSE(casco.existe("main"));
  }
}

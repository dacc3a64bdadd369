// The shell's windows and monitors, made for real under Wine (no web view).
#include <gtest/gtest.h>
#include <windows.h>

#include "casco_webview2/janelas.hpp"

namespace w = orvan::casco_webview2;

namespace {

LRESULT CALLBACK procedimento(HWND h, UINT m, WPARAM wp, LPARAM lp) { return ::DefWindowProcW(h, m, wp, lp); }

}  // namespace

// The compiled table at the system's scale: hidden, frameless, not resizable,
// per-monitor DPI aware, with the executable's icon, inside the work area.
TEST(JanelasWindows, AsDuasJanelasDaTabelaNosTamanhosCompilados) {
  auto dpi = w::ficar_ciente_do_dpi();
  ASSERT_TRUE(dpi) << dpi.erro();
  EXPECT_EQ(::GetAwarenessFromDpiAwarenessContext(::GetThreadDpiAwarenessContext()), DPI_AWARENESS_PER_MONITOR_AWARE);

  ASSERT_EQ(std::string(w::kJanelas[0].rotulo), "splash");
  ASSERT_EQ(std::string(w::kJanelas[1].rotulo), "main");
  for (const auto& c : w::kJanelas) {
    SCOPED_TRACE(c.rotulo);
    auto janela = w::criar_janela(c, procedimento, nullptr);
    ASSERT_TRUE(janela) << janela.erro();
    HWND h = *janela;
    const UINT escala = ::GetDpiForWindow(h);
    RECT cliente{}, fora{};
    ::GetClientRect(h, &cliente);
    ::GetWindowRect(h, &fora);
    EXPECT_EQ(cliente.right, ::MulDiv(c.largura, escala, 96));
    EXPECT_EQ(cliente.bottom, ::MulDiv(c.altura, escala, 96));
    // No frame: the window is its client area.
    EXPECT_EQ(fora.right - fora.left, cliente.right);
    EXPECT_EQ(fora.bottom - fora.top, cliente.bottom);
    const LONG_PTR estilo = ::GetWindowLongPtrW(h, GWL_STYLE);
    EXPECT_FALSE(estilo & WS_VISIBLE);
    EXPECT_FALSE(estilo & WS_CAPTION);
    EXPECT_FALSE(estilo & WS_THICKFRAME);
    EXPECT_TRUE(estilo & WS_MINIMIZEBOX);
    EXPECT_NE(::GetClassLongPtrW(h, GCLP_HICON), 0);
    // Centred in the primary monitor's work area (which is larger here).
    auto monitor = w::monitor_principal_do_sistema();
    ASSERT_TRUE(monitor);
    const auto& a = monitor->area;
    EXPECT_EQ(fora.left - a.x, static_cast<LONG>(a.largura) - fora.right + a.x);
    EXPECT_EQ(fora.top - a.y, static_cast<LONG>(a.altura) - fora.bottom + a.y);
    ::DestroyWindow(h);
  }
}

TEST(JanelasWindows, MonitoresConectadosComNomeEUmPrincipal) {
  auto lista = w::monitores_do_sistema();
  ASSERT_FALSE(lista.empty());
  int principais = 0;
  for (const auto& m : lista) {
    EXPECT_FALSE(m.nome.empty());
    EXPECT_GT(m.retangulo.largura, 0u);
    EXPECT_GT(m.retangulo.altura, 0u);
    principais += m.principal;
  }
  EXPECT_EQ(principais, 1);
  auto principal = w::monitor_principal_do_sistema();
  ASSERT_TRUE(principal);
  EXPECT_GT(principal->escala, 0.0);
  EXPECT_GT(principal->area.largura, 0u);
}

// The real orvan-launcher.exe under Wine, which has no WebView2 runtime: the
// failure the player sees, and the single-instance guard that acts before it.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>

#include "apoio/pasta_temporaria.hpp"
#include "apoio/processo_filho.hpp"
#include "casco_webview2/runtime.hpp"
#include "casco_webview2/trava_de_instancia.hpp"
#include "plataforma/windows/texto_largo.hpp"

namespace w = orvan::casco_webview2;
using orvan::teste::PastaTemporaria;
using orvan::teste::ProcessoFilho;
using namespace std::chrono_literals;

namespace {

std::string registro_em(const PastaTemporaria& pasta) {
  return orvan::teste::ler_arquivo(pasta.caminho() / "com.orvan.launcher" / "logs" / "launcher.log");
}

// The message box of process `pid`, by its title, once it is up.
HWND esperar_caixa(DWORD pid, std::chrono::milliseconds prazo) {
  const auto ate = std::chrono::steady_clock::now() + prazo;
  while (std::chrono::steady_clock::now() < ate) {
    for (HWND h = ::FindWindowW(nullptr, L"Orvan"); h; h = ::FindWindowExW(nullptr, h, nullptr, L"Orvan")) {
      DWORD dono = 0;
      ::GetWindowThreadProcessId(h, &dono);
      if (dono == pid) return h;
    }
    // Nothing to wait on across processes for a window to appear: poll.
    ::Sleep(20);
  }
  return nullptr;
}

// Dispatches this thread's messages until `pronto` or the time runs out.
template <class F>
bool bombear_ate(F pronto, std::chrono::milliseconds prazo) {
  const auto ate = std::chrono::steady_clock::now() + prazo;
  while (!pronto()) {
    const auto falta = std::chrono::duration_cast<std::chrono::milliseconds>(ate - std::chrono::steady_clock::now());
    if (falta <= 0ms) return false;
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(falta.count()), QS_ALLINPUT);
    MSG m;
    while (::PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&m);
  }
  return true;
}

}  // namespace

TEST(LauncherWindows, SemRuntimeRegistraMostraACaixaESaiComUm) {
  PastaTemporaria pasta;
  ProcessoFilho launcher({orvan::teste::binario("orvan-launcher")}, {{"LOCALAPPDATA", pasta.caminho().string()}});
  HWND caixa = esperar_caixa(static_cast<DWORD>(launcher.pid()), 20s);
  ASSERT_NE(caixa, nullptr) << "a caixa de mensagem nao apareceu";
  // The box's text is the static control 0xFFFF of the dialog.
  wchar_t texto[1024] = {};
  ::GetDlgItemTextW(caixa, 0xFFFF, texto, 1024);
  EXPECT_EQ(orvan::plataforma::para_utf8(texto), w::kSemRuntime);
  ::PostMessageW(caixa, WM_COMMAND, IDOK, 0);

  EXPECT_EQ(launcher.esperar_o_processo(20s), 1);
  const std::string registro = registro_em(pasta);
  EXPECT_NE(registro.find("[abertura] launcher 1.0.0 abrindo"), std::string::npos) << registro;
  EXPECT_NE(registro.find(std::string("[abertura] o launcher nao subiu: ") + w::kSemRuntime), std::string::npos)
      << registro;
}

// A second copy finds the guard taken, knocks on the first (this test) and
// ends with 0 before it ever looks for the runtime.
TEST(LauncherWindows, SegundaCopiaBateNaPrimeiraESaiComZero) {
  PastaTemporaria pasta;
  int batidas = 0;
  auto posse = w::tomar_trava(w::nome_da_trava(pasta.caminho()), [&] { ++batidas; });
  ASSERT_TRUE(posse) << posse.erro();
  ASSERT_TRUE(std::holds_alternative<std::unique_ptr<w::Primaria>>(*posse));

  ProcessoFilho segunda({orvan::teste::binario("orvan-launcher")}, {{"LOCALAPPDATA", pasta.caminho().string()}});
  EXPECT_EQ(segunda.esperar_o_processo(20s), 0);
  EXPECT_TRUE(bombear_ate([&] { return batidas == 1; }, 5s));
  EXPECT_EQ(registro_em(pasta).find("nao subiu"), std::string::npos);

  // In the same session the name is taken whoever asks.
  auto outra = w::tomar_trava(w::nome_da_trava(pasta.caminho()), [] {});
  ASSERT_TRUE(outra) << outra.erro();
  ASSERT_TRUE(std::holds_alternative<w::Secundaria>(*outra));
  EXPECT_TRUE(std::get<w::Secundaria>(*outra).avisada);
  EXPECT_TRUE(bombear_ate([&] { return batidas == 2; }, 5s));
}

TEST(Trava, NomePorPastaSemDiferencaDeCaixa) {
  EXPECT_EQ(w::nome_da_trava("C:\\Users\\Ana\\AppData\\Local"), w::nome_da_trava("c:\\users\\ana\\appdata\\local"));
  EXPECT_NE(w::nome_da_trava("C:\\Users\\Ana\\AppData\\Local"), w::nome_da_trava("C:\\Users\\Bia\\AppData\\Local"));
}

// What the opener hands to ShellExecuteExW for each target.
#include <gtest/gtest.h>

#include "casco_webview2/abridor.hpp"
#include "plataforma/windows/texto_largo.hpp"

namespace w = orvan::casco_webview2;

// Web addresses go out with the verb "open", whatever the case of the scheme, and drive-letter
// folders with "explore". Refusals cover other schemes, missing hosts, blanks, line breaks,
// quotes, relative and network paths, and forward slashes.
TEST(Abridor, SoEnderecosHttpEPastasLocaisAbsolutas) {
  struct Caso {
    const char* alvo;
    const wchar_t* verbo;  // null: refused
  };
  const Caso casos[] = {
      {"https://portal.orvanonline.com/cadastro?x=1", L"open"},
      {"HTTP://127.0.0.1:27610/esqueci", L"open"},
      {"C:\\Users\\ana\\AppData\\Local\\com.orvan.launcher\\logs", L"explore"},
      {"d:\\jogos\\ação", L"explore"},
      {"", nullptr},
      {"https://", nullptr},
      {"https://a.com/x y", nullptr},
      {"https://a.com/\n", nullptr},
      {"file:///C:/Windows/System32/calc.exe", nullptr},
      {"calc.exe", nullptr},
      {"javascript:alert(1)", nullptr},
      {"logs\\relativa", nullptr},
      {"\\\\servidor\\share", nullptr},
      {"C:/Users/ana", nullptr},
      {"C:\\a\"b", nullptr},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.alvo);
    auto a = w::montar_abertura(c.alvo);
    if (!c.verbo) {
      EXPECT_FALSE(a);
      continue;
    }
    ASSERT_TRUE(a) << a.erro();
    EXPECT_EQ(a->verbo, c.verbo);
    // Converting back to UTF-8 shows the target is handed over unchanged; the accented folder name
    // would expose a wrong conversion.
    EXPECT_EQ(orvan::plataforma::para_utf8(a->arquivo), c.alvo);
  }
}

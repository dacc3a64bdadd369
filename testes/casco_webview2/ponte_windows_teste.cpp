// What the page posts and the scripts that answer it over WebView2.
#include <gtest/gtest.h>

#include "casco_webview2/ponte.hpp"

namespace w = orvan::casco_webview2;

TEST(PonteWebView2, LePedidosComIdENomeERecusaOResto) {
  auto p = w::ler_pedido(R"({"id":7,"nome":"sessao","args":{"a":1}})");
  ASSERT_TRUE(p) << p.erro();
  EXPECT_EQ(p->id, 7u);
  EXPECT_EQ(p->nome, "sessao");
  EXPECT_EQ(p->args, orvan::Json({{"a", 1}}));
  auto sem_args = w::ler_pedido(R"({"id":1,"nome":"estado","args":null})");
  ASSERT_TRUE(sem_args);
  EXPECT_EQ(sem_args->args, orvan::Json::object());
  EXPECT_FALSE(p->recusa);
  // A member given twice keeps the id, so the call is answered with the refusal.
  auto repetido = w::ler_pedido(R"({"id":9,"nome":"gravar_configuracao","args":{"mudancas":{"master":5,"master":6}}})");
  ASSERT_TRUE(repetido);
  EXPECT_EQ(repetido->id, 9u);
  EXPECT_EQ(repetido->recusa, "pedido recusado: duplicate field `master` at line 1 column 76");

  for (const char* ruim : {"", "[]", "nao json", R"({"nome":"x"})", R"({"id":0,"nome":"x"})", R"({"id":-3,"nome":"x"})",
                           R"({"id":1.5,"nome":"x"})", R"({"id":"1","nome":"x"})", R"({"id":1,"nome":2})"}) {
    SCOPED_TRACE(ruim);
    EXPECT_FALSE(w::ler_pedido(ruim));
  }
}

// Every value reaches the page as a JSON literal: a text that looks like code
// stays a string.
TEST(PonteWebView2, RespostasEEventosComoLiteraisJson) {
  EXPECT_EQ(w::script_da_resposta(3, orvan::Resposta::ok("\");alert(1);//")),
            R"(window.__ORVAN_ENTREGA__&&window.__ORVAN_ENTREGA__.resposta(3,{"ok":"\");alert(1);//"});)");
  EXPECT_EQ(w::script_da_resposta(4, orvan::Resposta::do_casco("x")),
            R"(window.__ORVAN_ENTREGA__&&window.__ORVAN_ENTREGA__.resposta(4,{"casco":"x"});)");
  EXPECT_EQ(w::script_do_evento("jogo-fechou", orvan::Json({{"codigo", 0}})),
            R"(window.__ORVAN_ENTREGA__&&window.__ORVAN_ENTREGA__.evento("jogo-fechou",{"codigo":0});)");
  EXPECT_NE(w::script_da_ponte(1u << w::kBitsDoCanal).find("const BASE = 16777216;"), std::string::npos);
}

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

// Several faults at once: the id and the name are read first (the later
// member winning), so a request refused for a repetition is answered to the
// id it ends up with, and one without a usable id is not answered at all.
TEST(PonteWebView2, RepeticaoRecusadaComOIdQueSobra) {
  struct Caso {
    const char* texto;
    uint64_t id;            // 0: no request comes out
    const char* repeticao;  // the first one, when answered with a refusal
  } casos[] = {
      {R"({"id":3,"id":4,"nome":"x"})", 4, "`id` at line 1 column 12"},
      {R"({"nome":"x","nome":"y","id":5})", 5, "`nome` at line 1 column 18"},
      {R"({"id":6,"nome":"x","args":{"a":1},"args":{"a":1,"a":2}})", 6, "`args` at line 1 column 40"},
      {R"({"id":3,"nome":"x","id":0})", 0, nullptr},
      {R"({"id":7,"nome":"x","nome":2})", 0, nullptr},
      {R"([{"id":1,"nome":"x","nome":"x"}])", 0, nullptr},
      {R"({"id":1,"nome":"x","a":1,"a":2)", 0, nullptr},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.texto);
    auto p = w::ler_pedido(c.texto);
    if (c.id == 0) {
      EXPECT_FALSE(p);
      continue;
    }
    ASSERT_TRUE(p) << p.erro();
    EXPECT_EQ(p->id, c.id);
    EXPECT_EQ(p->recusa, std::string("pedido recusado: duplicate field ") + c.repeticao);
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

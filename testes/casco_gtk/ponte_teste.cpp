// The real shell (GTK + WebKitGTK on a private Xvfb display) with two small
// pages of its own that drive the bridge the way the launcher's page does:
// commands and their three kinds of answer, channels, events, the shell's
// window operations from command threads and from the page. The core's
// dispatcher is replaced by a small one here so each answer kind can be asked for.
#include <gtest/gtest.h>

#include <cstdio>
#include <mutex>
#include <thread>

#include "casco_gtk/casco_gtk.hpp"
#include "casco_gtk/ponte.hpp"
#include "nucleo/leitura_de_registros.hpp"
#include "paginas_de_teste.hpp"
#include "tela_virtual.hpp"

namespace orvan::casco_gtk {
namespace {

constexpr const char* kMain = R"JS(
const P = window.__ORVAN_PONTE__
const relatorio = { janela: 'main' }
// Resolved by arrivals, not by timers: a hidden page's timers are throttled.
function quando(n, lista) { return new Promise((res) => { lista.esperando = [n, res]; avisar(lista) }) }
function avisar(lista) { if (lista.esperando && lista.length >= lista.esperando[0]) lista.esperando[1]() }
async function rejeicao(p) { try { await p; return 'resolveu' } catch (e) { return e } }
try {
  relatorio.janelas = await P.invoke('janelas')
  relatorio.eco = await P.invoke('eco', { a: 1, b: [true, null, 'ç'] })
  relatorio.semArgs = await P.invoke('eco')
  relatorio.falha = await rejeicao(P.invoke('falha', {}))
  relatorio.desconhecido = await rejeicao(P.invoke('nenhum', {}))
  relatorio.voar = await rejeicao(P.invoke('__janela__:voar'))
  relatorio.arrastar = await rejeicao(P.invoke('__janela__:arrastar'))
  const recebidas = []
  const canal = { id: P.canal((i, m) => { recebidas.push([i, m.i]); avisar(recebidas) }),
                  toJSON() { return '__CHANNEL__:' + this.id } }
  relatorio.canal = canal.id
  await P.invoke('contar', { canal, n: 200 })
  await quando(200, recebidas)
  relatorio.emOrdem = recebidas.every(([i, m], k) => i === k && m === k)
  const eventos = []
  const parar = await P.escutar('jogo-fechou', (p) => { eventos.push(p); avisar(eventos) })
  relatorio.entregue = await P.invoke('emitir', { codigo: 3 })
  await quando(1, eventos)
  parar()
  relatorio.entregueSemOuvinte = await P.invoke('emitir', { codigo: 4 })
  await P.invoke('eco', {})
  relatorio.eventos = eventos
  relatorio.congelada = Object.isFrozen(P)
  relatorio.fora = await rejeicao(fetch('https://example.com/'))
} catch (e) {
  relatorio.excecao = String(e)
}
await P.invoke('relatorio', relatorio)
await P.invoke('__janela__:fechar')
)JS";

constexpr const char* kSplash = R"JS(
const P = window.__ORVAN_PONTE__
const recebidas = []
let chegaram
const todas = new Promise((res) => { chegaram = res })
const canal = { id: P.canal((i, m) => { recebidas.push([i, m.i]); if (recebidas.length === 3) chegaram() }),
                toJSON() { return '__CHANNEL__:' + this.id } }
await P.invoke('contar', { canal, n: 3 })
await todas
await P.invoke('relatorio', { janela: 'splash', canal: canal.id, recebidas })
await P.invoke('__janela__:fechar')
)JS";

// What the page posts, read once: which refusal wins when several apply.
TEST(Ponte, PedidoDaPaginaERecusasEmOrdem) {
  constexpr const char* kNaoObjeto = "pedido da pagina nao e um objeto JSON";
  constexpr const char* kSemNome = "pedido da pagina sem nome";
  const std::string fundo = R"({"nome":"x","args":)" + std::string(200, '[') + std::string(200, ']') + "}";
  const std::string longo = R"({"nome":"x","args":")" + std::string(leitura::kTetoDaEntrada, 'a') + R"("})";
  struct Caso {
    std::string texto;
    std::string erro;  // empty: read, as `nome` and `args`
    std::string nome = {};
    Json args = Json::object();
  } casos[] = {
      {R"({"nome":"eco","args":{"a":[1,"b"]}})", "", "eco", {{"a", {1, "b"}}}},
      {R"({"nome":"eco","args":null})", "", "eco"},
      {R"({"nome":"eco"})", "", "eco"},
      {"", kNaoObjeto},
      {"nao json", kNaoObjeto},
      {"[]", kNaoObjeto},
      {R"("nome")", kNaoObjeto},
      {R"({"nome":"x"} x)", kNaoObjeto},
      {std::string(R"({"nome":"x"})") + '\0' + "x", kNaoObjeto},
      {fundo, kNaoObjeto},
      {longo, "pedido recusado: input longer than 1048576 bytes"},
      // Not an object, or not JSON, wins over a member given twice.
      {R"([{"nome":"x","nome":"x"}])", kNaoObjeto},
      {R"({"nome":"x","a":1,"a":2)", kNaoObjeto},
      {R"({"args":{}})", kSemNome},
      {R"({"nome":2})", kSemNome},
      // A missing name wins over a repetition; the later member is the one read.
      {R"({"a":1,"a":2})", kSemNome},
      {R"({"nome":"x","nome":2})", kSemNome},
      {R"({"nome":2,"nome":"x"})", "pedido recusado: duplicate field `nome` at line 1 column 16"},
      {R"({"nome":"x","args":{"a":1,"a":2}})", "pedido recusado: duplicate field `a` at line 1 column 29"},
      {R"({"nome":"x","args":{},"args":{}})", "pedido recusado: duplicate field `args` at line 1 column 28"},
      {R"({"nome":"__janela__:fechar","args":{"b":[{"c":1,"c":1}]}})",
       "pedido recusado: duplicate field `c` at line 1 column 51"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.texto.substr(0, 60));
    auto p = ler_pedido(c.texto);
    if (!c.erro.empty()) {
      EXPECT_EQ(p ? "lido" : p.erro(), c.erro);
      continue;
    }
    ASSERT_TRUE(p) << p.erro();
    EXPECT_EQ(p->nome, c.nome);
    EXPECT_EQ(p->args, c.args);
  }
}

TEST(Ponte, ComandosCanaisEventosEJanelasPelaPaginaReal) {
  teste::TelaVirtual tela;
  ASSERT_FALSE(tela.display().empty());
  tela.usar_neste_processo();

  std::vector<ArquivoDeTeste> arquivos = {
      {"/index.html", "text/html; charset=utf-8", pagina("main.js"), {}},
      {"/splash.html", "text/html; charset=utf-8", pagina("splash.js"), {}},
      {"/main.js", "text/javascript; charset=utf-8", kMain, {}},
      {"/splash.js", "text/javascript; charset=utf-8", kSplash, {}},
  };
  auto recursos = tabela(arquivos);
  CascoGtk casco(recursos, "default-src 'self'; script-src 'self'; connect-src 'self'");

  std::mutex trava;
  std::map<std::string, Json> relatorios;
  Json janelas;
  Montagem m;
  m.instancia_unica = false;
  // Commands answer from threads of their own, as the core's run time does.
  static std::vector<std::string> pedidos;  // for the report of a stuck run
  m.despachar = [&](Casco& c, std::string nome, Json args, std::function<void(Resposta)> responder) {
    {
      std::lock_guard t(trava);
      pedidos.push_back(nome);
    }
    std::thread([&, nome, args, responder] {
      if (nome == "eco") return responder(Resposta::ok(args));
      if (nome == "falha") return responder(Resposta::falha({{"motivo", "disco"}}));
      if (nome == "contar") {
        auto canal = Argumentos(nome, args, c).canal("canal");
        if (!canal) return responder(Resposta::do_casco(canal.erro()));
        for (int i = 0; i < args["n"].get<int>(); ++i) canal->enviar({{"i", i}});
        return responder(Resposta::ok(nullptr));
      }
      if (nome == "emitir") {
        auto entregue = c.emitir("jogo-fechou", args);
        return responder(Resposta::ok(entregue ? Json(true) : Json(entregue.erro())));
      }
      if (nome == "janelas") {
        // Window operations from a command thread wait for the GTK thread.
        Json j;
        j["oculta"] = *c.visivel("main");
        // (Only main: the splash page may already have closed its own window.)
        j["mostrou"] = c.mostrar("main").ok();
        j["visivel"] = *c.visivel("main");
        j["tamanho"] = c.definir_tamanho("main", {700, 500}).ok();
        auto t = c.tamanho_interno("main");
        j["interno"] = {t->largura, t->altura};
        j["zoom"] = c.definir_zoom("main", 0.8).ok() && !c.definir_zoom("main", 0).ok();
        j["moveu"] = c.mover("main", 10, 20).ok();
        auto mon = c.monitor_da_janela("main");
        if (mon && *mon) j["area"] = {(*mon)->area.x, (*mon)->area.y, (*mon)->area.largura, (*mon)->area.altura};
        if (mon && *mon) j["escala"] = (*mon)->escala;
        j["inexistente"] = c.mostrar("outra").ok() ? "" : c.mostrar("outra").erro();
        for (const auto& m : c.monitores_conectados())
          j["monitores"].push_back(
              {m.nome, m.retangulo.x, m.retangulo.y, m.retangulo.largura, m.retangulo.altura, m.principal});
        return responder(Resposta::ok(j));
      }
      if (nome == "relatorio") {
        std::lock_guard t(trava);
        relatorios[args.value("janela", "?")] = args;
        return responder(Resposta::ok(nullptr));
      }
      responder(Resposta::do_casco("comando " + nome + " nao existe"));
    }).detach();
  };
  bool preparou = false;
  m.preparar = [&](Casco& c) { preparou = c.existe("splash") && c.existe("main") && !*c.visivel("splash"); };

  ASSERT_TRUE(casco.construir(std::move(m)).ok());
  EXPECT_TRUE(preparou);
  // A stuck page must fail the test, not hang it.
  tela.abortar_se_o_laco_passar_de(60, [] {
    for (const auto& p : pedidos) std::fprintf(stderr, "pedido: %s\n", p.c_str());
  });
  EXPECT_EQ(casco.rodar(), 0);  // both pages closed their windows: the loop ended
  // With no window left, an emission fails rather than wait for a loop that has ended.
  auto tarde = casco.emitir("jogo-fechou", Json::parse(R"({"codigo":5})"));
  ASSERT_FALSE(tarde.ok());
  EXPECT_EQ(tarde.erro(), "o laco das janelas terminou antes da entrega");

  std::lock_guard t(trava);
  ASSERT_TRUE(relatorios.count("main")) << "main page never reported";
  ASSERT_TRUE(relatorios.count("splash")) << "splash page never reported";
  const Json& r = relatorios["main"];
  EXPECT_FALSE(r.contains("excecao")) << r.dump();
  EXPECT_EQ(r["janelas"]["oculta"], false);
  EXPECT_EQ(r["janelas"]["mostrou"], true);
  EXPECT_EQ(r["janelas"]["visivel"], true);
  EXPECT_EQ(r["janelas"]["interno"], Json::parse("[700,500]"));
  EXPECT_EQ(r["janelas"]["zoom"], true);
  EXPECT_EQ(r["janelas"]["moveu"], true);
  EXPECT_EQ(r["janelas"]["area"], Json::parse("[0,0,1280,800]"));
  EXPECT_EQ(r["janelas"]["escala"], 1.0);
  EXPECT_EQ(r["janelas"]["inexistente"], "janela outra nao existe");
  // Xvfb's one XRandR output is named "screen"; GDK gives it as the model.
  EXPECT_EQ(r["janelas"]["monitores"], Json::parse(R"([["screen",0,0,1280,800,true]])"));
  EXPECT_EQ(r["eco"], Json::parse(R"({"a":1,"b":[true,null,"ç"]})"));
  EXPECT_EQ(r["semArgs"], Json::object());
  EXPECT_EQ(r["falha"], Json::parse(R"({"motivo":"disco"})"));  // command errors reject with the object
  EXPECT_EQ(r["desconhecido"], "comando nenhum nao existe");    // shell errors reject with a string
  EXPECT_EQ(r["voar"], "operacao de janela desconhecida: voar");
  EXPECT_EQ(r["arrastar"], "arrastar sem um clique na janela");
  EXPECT_EQ(r["emOrdem"], true);
  EXPECT_EQ(r["eventos"], Json::parse(R"([{"codigo":3}])"));  // nothing after unlisten
  // The page's bridge took both, listened to or not.
  EXPECT_EQ(r["entregue"], true);
  EXPECT_EQ(r["entregueSemOuvinte"], true);
  EXPECT_EQ(r["congelada"], true);
  EXPECT_TRUE(r["fora"].is_object() || r["fora"].is_string()) << r["fora"].dump();  // the policy blocks the fetch
  EXPECT_NE(r["fora"], "resolveu");
  // Each window's channels are its own: the splash got its 3 messages, in order.
  const Json& s = relatorios["splash"];
  EXPECT_NE(s["canal"], r["canal"]);
  EXPECT_EQ(s["recebidas"], Json::parse("[[0,0],[1,1],[2,2]]"));
}

}  // namespace
}  // namespace orvan::casco_gtk

// The wait for the browser's return, against real sockets on 127.0.0.1.
#include <gtest/gtest.h>
#ifdef _WIN32
#include <winsock2.h>
// winsock2.h before iphlpapi.h
#include <iphlpapi.h>
#endif

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <future>
#include <mutex>
#include <sstream>
#include <thread>

#include "apoio/registro_capturado.hpp"
#include "google/cliente_cru.hpp"
#include "google/linha_resumida.hpp"
#include "google/ouvinte.hpp"
#include "google/pagina_de_volta.hpp"

namespace orvan::google {
namespace {

using namespace std::chrono_literals;

constexpr const char* kEstado = "Q2hvb3NlLWEtc3RhdGUtMQ";  // 22 characters
constexpr const char* kCodigo = "4/0Ab-codigo-certo";
const std::string kVoltaCerta = std::string("GET /?code=4%2F0Ab-codigo-certo&state=") + kEstado + " HTTP/1.1\r\n\r\n";
constexpr const char* kIgnorada = "[google] conexao que nao e a volta desta entrada: respondida e ignorada";
constexpr const char* kIlegivel = "[google] pedido do navegador ilegivel";

std::string resposta_esperada() { return resposta_http(pagina_de_volta(configuracao::IdiomaDoJogo::Portugues)); }

// One wait on a fresh listener, on its own thread.
struct Espera {
  explicit Espera(PrazosDoGoogle p = {.intervalo = 10ms, .limite_de_leitura = 10000ms, .prazo = 60000ms}) : prazos(p) {
    auto o = plataforma::OuvinteLocal::abrir(0);
    EXPECT_TRUE(o.ok());
    porta = *o->porta();
    Escuta e{kEstado, plataforma::agora_monotonico() + prazos.prazo, resposta_esperada(), numero};
    resultado = std::async(std::launch::async, [this, o = std::move(o).valor(), e]() mutable {
      return ouvir_a_volta(std::move(o), e, tentativas, prazos);
    });
  }
  std::optional<std::string> fim(std::chrono::milliseconds ate = 15s) {
    if (resultado.wait_for(ate) != std::future_status::ready) {
      ADD_FAILURE() << "the wait did not end within " << ate.count() << " ms";
      tentativas.cancelar_todas();  // so that the test ends
    }
    return resultado.get();
  }

  PrazosDoGoogle prazos;
  Tentativas tentativas;
  uint64_t numero = tentativas.nova();
  uint16_t porta = 0;
  std::future<std::optional<std::string>> resultado;
};

std::string linha_de(size_t tamanho, std::string_view inicio) {
  std::string l(inicio);
  l.resize(tamanho, 'x');
  return l;
}

struct Caso {
  const char* nome;
  std::string pedido;
  enum { Segue, Nada, Codigo } fim;
  std::optional<std::string> codigo;  // for Codigo
  std::vector<std::string> linhas;    // the log lines it writes
};

class TabelaDoOuvinte : public ::testing::TestWithParam<Caso> {};

// Every request gets the page; only this attempt's return ends the wait.
TEST_P(TabelaDoOuvinte, RespondeEDecide) {
  const Caso& c = GetParam();
  teste::RegistroCapturado registro;
  Espera espera;
  EXPECT_EQ(teste::conversar(espera.porta, c.pedido), resposta_esperada());
  std::vector<std::string> linhas = c.linhas;
  if (c.fim == Caso::Segue) {
    // Still waiting: the right return, sent next, is what ends it.
    EXPECT_EQ(teste::conversar(espera.porta, kVoltaCerta), resposta_esperada());
    EXPECT_EQ(espera.fim(), kCodigo);
  } else {
    EXPECT_EQ(espera.fim(), c.codigo);
  }
  EXPECT_EQ(registro.linhas(), linhas);
  EXPECT_EQ(registro.bruto().find(kEstado), std::string::npos);
  EXPECT_EQ(registro.bruto().find("codigo-"), std::string::npos);
}

const std::string kEstadoTexto = kEstado;
INSTANTIATE_TEST_SUITE_P(
    Pedidos, TabelaDoOuvinte,
    ::testing::Values(
        Caso{"volta_certa", kVoltaCerta, Caso::Codigo, kCodigo, {}},
        Caso{"ultimos_code_e_state_valem",
             "GET /?state=outro&code=a&code=b%20c&state=" + kEstadoTexto + " HTTP/1.1\r\n\r\n",
             Caso::Codigo,
             "b c",
             {}},
        Caso{"favicon", "GET /favicon.ico HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", Caso::Segue, {}, {kIgnorada}},
        Caso{"codigo_com_estado_alheio",
             "GET /?code=c&state=Q2hvb3NlLWEtc3RhdGUtMg HTTP/1.1\r\n\r\n",
             Caso::Segue,
             {},
             {kIgnorada}},
        Caso{"codigo_sem_estado", "GET /?code=c HTTP/1.1\r\n\r\n", Caso::Segue, {}, {kIgnorada}},
        Caso{"recusa_deste_estado",
             "GET /?error=access_denied&state=" + kEstadoTexto + " HTTP/1.1\r\n\r\n",
             Caso::Nada,
             std::nullopt,
             {"[google] o navegador voltou sem codigo"}},
        Caso{"recusa_com_codigo_deste_estado",
             "GET /?code=c&error=access_denied&state=" + kEstadoTexto + " HTTP/1.1\r\n\r\n",
             Caso::Nada,
             std::nullopt,
             {"[google] o navegador voltou sem codigo"}},
        Caso{"recusa_sem_estado", "GET /?error=access_denied HTTP/1.1\r\n\r\n", Caso::Segue, {}, {kIgnorada}},
        Caso{"post_com_a_volta",
             "POST /?code=c&state=" + kEstadoTexto + " HTTP/1.1\r\n\r\n",
             Caso::Segue,
             {},
             {kIgnorada}},
        Caso{"alvo_sem_barra", "GET ?code=c&state=" + kEstadoTexto + " HTTP/1.1\r\n\r\n", Caso::Segue, {}, {kIgnorada}},
        Caso{"utf8_invalido",
             "GET /?code=c\xC3&state=" + kEstadoTexto + " HTTP/1.1\r\n\r\n",
             Caso::Segue,
             {},
             {kIgnorada}},
        // A NUL byte must not cut the target short and leave a state that looks right.
        Caso{"nul_no_alvo",
             "GET /?code=c&state=" + kEstadoTexto + std::string("\0x", 2) + " HTTP/1.1\r\n\r\n",
             Caso::Segue,
             {},
             {kIgnorada}},
        Caso{"utf8_valido_em_bruto",
             "GET /?code=p\xC3\xA9&state=" + kEstadoTexto + " HTTP/1.1\r\n\r\n",
             Caso::Codigo,
             "p\xC3\xA9",
             {}},
        Caso{"linha_de_8192_bytes",
             linha_de(8192, "GET /?code=c&state=" + kEstadoTexto + "&x=") + "\r\n\r\n",
             Caso::Codigo,
             "c",
             {}},
        Caso{"linha_de_8193_bytes_com_crlf",
             linha_de(8193, "GET /?code=c&state=" + kEstadoTexto + "&x=") + "\r\n\r\n",
             Caso::Segue,
             {},
             {kIlegivel, kIgnorada}},
        Caso{"8193_bytes_sem_crlf",
             linha_de(8193, "GET /?code=c&state=" + kEstadoTexto + "&x="),
             Caso::Segue,
             {},
             {kIlegivel, kIgnorada}}),
    [](const auto& info) { return std::string(info.param.nome); });

// A client that connects and says nothing is dropped after the read limit,
// still gets the page, and the wait goes on.
TEST(Ouvinte, ClienteMudoCaiNoLimiteDeLeitura) {
  teste::RegistroCapturado registro;
  Espera espera({.intervalo = 10ms, .limite_de_leitura = 200ms, .prazo = 60000ms});
  EXPECT_EQ(teste::conversar(espera.porta, ""), resposta_esperada());
  EXPECT_EQ(teste::conversar(espera.porta, kVoltaCerta), resposta_esperada());
  EXPECT_EQ(espera.fim(), kCodigo);
  EXPECT_EQ(registro.linhas(), (std::vector<std::string>{kIlegivel, kIgnorada}));
}

// A client that hangs up before its line ends is unreadable too, and still gets the page.
TEST(Ouvinte, ClienteQueDesligaAntesDaLinha) {
  teste::RegistroCapturado registro;
  Espera espera;
  EXPECT_EQ(teste::conversar(espera.porta, "GET /?code=c&state=", true), resposta_esperada());
  EXPECT_EQ(teste::conversar(espera.porta, kVoltaCerta), resposta_esperada());
  EXPECT_EQ(espera.fim(), kCodigo);
  EXPECT_EQ(registro.linhas(), (std::vector<std::string>{kIlegivel, kIgnorada}));
}

// A local client that sends `texto` one byte per `passo` and then stays
// connected, until the server closes or the test ends; keeps what the
// server answered.
class ClienteLento {
 public:
  ClienteLento(uint16_t porta, std::string texto, std::chrono::milliseconds passo)
      : soquete_(teste::conectar(porta)), fio_([this, texto, passo] { gotejar(texto, passo); }) {}
  ~ClienteLento() {
    parar_ = true;
    fio_.join();
  }
  // Waits until `n` bytes are out.
  bool enviou(size_t n) {
    std::unique_lock t(trava_);
    return mudou_.wait_for(t, 10s, [&] { return enviados_ >= n; });
  }
  // What the server answered before it closed; nothing while it has not.
  std::optional<std::string> resposta(std::chrono::milliseconds ate) {
    std::unique_lock t(trava_);
    if (!mudou_.wait_for(t, ate, [&] { return fechado_; })) return std::nullopt;
    return resposta_;
  }

 private:
  void gotejar(const std::string& texto, std::chrono::milliseconds passo) {
    std::string resposta;
    for (size_t i = 0; soquete_ && !parar_;) {
      if (i < texto.size()) {
        if (!teste::enviar(*soquete_, texto.substr(i, 1))) break;
        std::lock_guard t(trava_);
        enviados_ = ++i;
        mudou_.notify_all();
      }
      // The pace of the drip, cut short by the server's answer.
      if (teste::esperar_dados(soquete_->s, static_cast<int>(passo.count())) > 0) {
        resposta = teste::ler_ate_fechar(*soquete_, 1000);
        break;
      }
    }
    std::lock_guard t(trava_);
    fechado_ = true;
    resposta_ = std::move(resposta);
    mudou_.notify_all();
  }

  std::atomic<bool> parar_{false};
  std::mutex trava_;
  std::condition_variable mudou_;
  size_t enviados_ = 0;
  bool fechado_ = false;
  std::string resposta_;
  std::unique_ptr<teste::SoqueteDoCliente> soquete_;
  std::thread fio_;  // last: starts once the rest is built
};

// The drip of a request line that never ends.
const std::string kGotejado = "GET /?code=lento&state=" + std::string(kEstado) + "&x=xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx";
constexpr auto kPasso = 100ms;

// A slow client holds no one up: the browser's return, sent meanwhile, is
// answered at once, however long that client's own limit.
TEST(Ouvinte, ClienteLentoNaoSeguraAVolta) {
  teste::RegistroCapturado registro;
  Espera espera({.intervalo = 10ms, .limite_de_leitura = 60000ms, .prazo = 60000ms});
  ClienteLento lento(espera.porta, kGotejado, kPasso);
  ASSERT_TRUE(lento.enviou(3));
  EXPECT_EQ(teste::conversar(espera.porta, kVoltaCerta, false, 5000), resposta_esperada());
  EXPECT_EQ(espera.fim(5s), kCodigo);
  EXPECT_EQ(registro.linhas(), std::vector<std::string>{});
}

// The read limit runs from the accept to the whole line, not per receive:
// a client that keeps sending a byte now and then is still dropped in time,
// gets the page, and the wait goes on.
TEST(Ouvinte, ClienteLentoCaiNoLimiteDaLinha) {
  teste::RegistroCapturado registro;
  Espera espera({.intervalo = 10ms, .limite_de_leitura = 400ms, .prazo = 60000ms});
  ClienteLento lento(espera.porta, kGotejado, kPasso);
  EXPECT_EQ(lento.resposta(5s), resposta_esperada());
  EXPECT_EQ(teste::conversar(espera.porta, kVoltaCerta), resposta_esperada());
  EXPECT_EQ(espera.fim(), kCodigo);
  EXPECT_EQ(registro.linhas(), (std::vector<std::string>{kIlegivel, kIgnorada}));
}

// The cancel mark and the deadline are seen while a slow client is being read.
TEST(Ouvinte, CancelamentoEPrazoDuranteClienteLento) {
  {
    teste::RegistroCapturado registro;
    Espera espera({.intervalo = 120ms, .limite_de_leitura = 60000ms, .prazo = 60000ms});
    ClienteLento lento(espera.porta, kGotejado, kPasso);
    ASSERT_TRUE(lento.enviou(3));
    espera.tentativas.cancelar_todas();
    EXPECT_EQ(espera.resultado.wait_for(1s), std::future_status::ready);
    EXPECT_EQ(espera.fim(), std::nullopt);
    EXPECT_EQ(registro.linhas(), std::vector<std::string>{"[google] entrada cancelada na tela"});
  }
  {
    teste::RegistroCapturado registro;
    Espera espera({.intervalo = 120ms, .limite_de_leitura = 60000ms, .prazo = 500ms});
    ClienteLento lento(espera.porta, kGotejado, kPasso);
    EXPECT_EQ(espera.fim(1500ms), std::nullopt);
    EXPECT_EQ(registro.linhas(), std::vector<std::string>{"[google] a volta do navegador nao chegou no prazo"});
  }
}

// Hundreds of idle local connections: the oldest make way for new ones, so
// the browser's return behind them is read at once, and the lines about
// them are summarised.
TEST(Ouvinte, QuinhentasConexoesOciosasAntesDaVolta) {
  teste::RegistroCapturado registro;
  Espera espera({.intervalo = 10ms, .limite_de_leitura = 60000ms, .prazo = 60000ms, .resumo = 3600s});
  std::vector<std::unique_ptr<teste::SoqueteDoCliente>> ociosas;
  for (int i = 0; i < 500; ++i) {
    ociosas.push_back(teste::conectar(espera.porta));
    ASSERT_TRUE(ociosas.back()) << i;
  }
  EXPECT_EQ(teste::conversar(espera.porta, kVoltaCerta, false, 5000), resposta_esperada());
  EXPECT_EQ(espera.fim(5s), kCodigo);
  // The evicted ones got the page as well.
  EXPECT_EQ(teste::ler_ate_fechar(*ociosas.front(), 5000), resposta_esperada());
  auto linhas = registro.linhas();
  ASSERT_EQ(linhas.size(), 4u) << ::testing::PrintToString(linhas);
  EXPECT_EQ(linhas[0], kIlegivel);
  EXPECT_EQ(linhas[1], kIgnorada);
  EXPECT_TRUE(linhas[2].starts_with(kIlegivel + std::string(" ("))) << linhas[2];
  EXPECT_TRUE(linhas[3].starts_with(kIgnorada + std::string(" ("))) << linhas[3];
}

// A flood of connections that hang up at once writes its two lines once,
// then one line each with the count.
TEST(Ouvinte, EnchenteDeConexoesNaoEncheORegistro) {
  teste::RegistroCapturado registro;
  Espera espera({.intervalo = 10ms, .limite_de_leitura = 60000ms, .prazo = 60000ms, .resumo = 3600s});
  for (int i = 0; i < 200; ++i) ASSERT_EQ(teste::conversar(espera.porta, "", true), resposta_esperada()) << i;
  EXPECT_EQ(teste::conversar(espera.porta, kVoltaCerta), resposta_esperada());
  EXPECT_EQ(espera.fim(), kCodigo);
  EXPECT_EQ(registro.linhas(), (std::vector<std::string>{kIlegivel, kIgnorada, kIlegivel + std::string(" (199 vezes)"),
                                                         kIgnorada + std::string(" (199 vezes)")}));
}

// The first time is written at once; later ones within the window are
// counted and written together once it has passed, or at the end.
TEST(LinhaResumida, UmaLinhaPorJanelaComAContagem) {
  teste::RegistroCapturado registro;
  const auto t0 = plataforma::agora_monotonico();
  LinhaResumida linha("[google] repetida", 1000ms);
  linha.anotar(t0);
  linha.anotar(t0 + 100ms);
  linha.anotar(t0 + 200ms);
  linha.escrever_vencidas(t0 + 999ms);
  EXPECT_EQ(registro.linhas(), std::vector<std::string>{"[google] repetida"});
  linha.escrever_vencidas(t0 + 1000ms);
  linha.anotar(t0 + 1500ms);
  linha.escrever_vencidas(t0 + 2000ms);
  linha.anotar(t0 + 2100ms);
  linha.escrever_todas();
  linha.escrever_todas();
  EXPECT_EQ(registro.linhas(), (std::vector<std::string>{"[google] repetida", "[google] repetida (2 vezes)",
                                                         "[google] repetida", "[google] repetida"}));
}

TEST(Ouvinte, PrazoCancelamentoEInicioCancelado) {
  {
    teste::RegistroCapturado registro;
    Espera espera({.intervalo = 10ms, .limite_de_leitura = 10000ms, .prazo = 100ms});
    EXPECT_EQ(espera.fim(), std::nullopt);
    EXPECT_EQ(registro.linhas(), std::vector<std::string>{"[google] a volta do navegador nao chegou no prazo"});
  }
  {
    // The real interval: the cancel mark is seen at the next look.
    teste::RegistroCapturado registro;
    Espera espera({.intervalo = 120ms, .limite_de_leitura = 10000ms, .prazo = 60000ms});
    EXPECT_EQ(espera.resultado.wait_for(50ms), std::future_status::timeout);
    espera.tentativas.cancelar_todas();
    EXPECT_EQ(espera.fim(), std::nullopt);
    EXPECT_EQ(registro.linhas(), std::vector<std::string>{"[google] entrada cancelada na tela"});
  }
  {
    // Cancelled before the wait began: it never looks at the port.
    teste::RegistroCapturado registro;
    Tentativas t;
    uint64_t n = t.nova();
    t.cancelar_todas();
    auto o = plataforma::OuvinteLocal::abrir(0);
    ASSERT_TRUE(o.ok());
    Escuta e{kEstado, plataforma::agora_monotonico() + 60s, resposta_esperada(), n};
    EXPECT_EQ(ouvir_a_volta(std::move(o).valor(), e, t, {}), std::nullopt);
    EXPECT_EQ(registro.linhas(), std::vector<std::string>{"[google] entrada cancelada na tela"});
  }
}

// A later attempt is not cancelled by an earlier cancellation.
TEST(Tentativas, CancelarCobreSoAsJaComecadas) {
  Tentativas t;
  uint64_t a = t.nova(), b = t.nova();
  EXPECT_EQ(a, 1u);
  EXPECT_FALSE(t.cancelada(a));
  t.cancelar_todas();
  EXPECT_TRUE(t.cancelada(a));
  EXPECT_TRUE(t.cancelada(b));
  EXPECT_FALSE(t.cancelada(t.nova()));
}

// The local address of the socket listening on `porta`, as the system's own
// table of TCP sockets gives it: 8 hexadecimal digits as in /proc/net/tcp
// (127.0.0.1 is "0100007F"), then ":" and the port in 4.
std::string escuta_na_porta(uint16_t porta) {
  char sufixo[8];
  std::snprintf(sufixo, sizeof sufixo, ":%04X", porta);
#ifdef _WIN32
  ULONG tamanho = 0;
  ::GetTcpTable(nullptr, &tamanho, FALSE);
  std::string memoria(tamanho, '\0');
  auto* tabela = reinterpret_cast<MIB_TCPTABLE*>(memoria.data());
  if (::GetTcpTable(tabela, &tamanho, FALSE) != NO_ERROR) return "GetTcpTable falhou";
  for (DWORD i = 0; i < tabela->dwNumEntries; ++i) {
    const MIB_TCPROW& l = tabela->table[i];
    if (l.dwState == MIB_TCP_STATE_LISTEN && ::ntohs(static_cast<u_short>(l.dwLocalPort)) == porta) {
      char local[16];
      std::snprintf(local, sizeof local, "%08lX", static_cast<unsigned long>(l.dwLocalAddr));
      return local + std::string(sufixo);
    }
  }
  return "";
#else
  std::ifstream tabela("/proc/net/tcp");
  std::string linha, achado;
  while (std::getline(tabela, linha)) {
    std::istringstream s(linha);
    std::string indice, local, remoto, estado;
    s >> indice >> local >> remoto >> estado;
    if (local.ends_with(sufixo) && estado == "0A") achado = local;  // 0A: listening
  }
  return achado;
#endif
}

// The listener is bound to 127.0.0.1 only (the system's own table says so).
TEST(Ouvinte, SoNoEnderecoDeLoopback) {
  auto o = plataforma::OuvinteLocal::abrir(0);
  ASSERT_TRUE(o.ok());
  const uint16_t porta = *o->porta();
  char esperado[16];
  std::snprintf(esperado, sizeof esperado, "0100007F:%04X", porta);
  EXPECT_EQ(escuta_na_porta(porta), esperado);
}

}  // namespace
}  // namespace orvan::google

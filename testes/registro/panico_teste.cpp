// The fatal-error hook really ends a process, so each case runs the small
// orvan-teste-panico program as a child.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <regex>
#include <sstream>

#include "apoio/pasta_temporaria.hpp"
#include "apoio/processo_filho.hpp"

namespace orvan {
namespace {

using teste::Fluxo;

struct Desfecho {
  int sinal = 0;
  std::vector<std::string> stderr_;
  std::vector<std::string> no_arquivo;
};

Desfecho rodar(const std::string& modo) {
  teste::PastaTemporaria tmp;
  teste::ProcessoFilho filho({teste::binario("orvan-teste-panico"), modo, (tmp / "logs").string()});
  auto status = filho.esperar_fim();
  Desfecho d;
  EXPECT_TRUE(status.has_value()) << modo << ": o processo nao terminou";
  if (status && WIFSIGNALED(*status)) d.sinal = WTERMSIG(*status);
  for (const auto& l : filho.linhas(Fluxo::Erro))
    if (l.find("[panico]") != std::string::npos) d.stderr_.push_back(l);
  std::istringstream s(teste::ler_arquivo(tmp / "logs" / "launcher.log"));
  for (std::string l; std::getline(s, l);) d.no_arquivo.push_back(l);
  return d;
}

const std::regex kLinha(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\dZ \[\d+\] \[panico\] (.*)$)");

// The child dies of `sinal`, leaving exactly one "[panico]" line on stderr and
// the same line in the file, whose message matches the regex `mensagem`.
void conferir_uma_linha(const char* modo, int sinal, const char* mensagem) {
  SCOPED_TRACE(modo);
  Desfecho d = rodar(modo);
  EXPECT_EQ(d.sinal, sinal);
  ASSERT_EQ(d.stderr_.size(), 1u);
  ASSERT_EQ(d.no_arquivo.size(), 1u);
  EXPECT_EQ(d.no_arquivo[0], d.stderr_[0]);
  std::smatch m;
  ASSERT_TRUE(std::regex_match(d.no_arquivo[0], m, kLinha)) << d.no_arquivo[0];
  EXPECT_TRUE(std::regex_match(m[1].str(), std::regex(mensagem))) << m[1].str();
}

TEST(GanchoDePanico, UmaLinhaNoStderrENoArquivoPorFalha) {
  struct Caso {
    const char* modo;
    int sinal;
    const char* mensagem;  // regex of what follows "[panico] "
  } casos[] = {
      {"panico", SIGABRT, R"(quebrou de proposito \(panico\.cpp:\d+\))"},
      {"excecao", SIGABRT, R"(excecao sem dono \(local desconhecido\))"},
      {"terminar", SIGABRT, R"(sem mensagem \(local desconhecido\))"},
      {"sinal", SIGSEGV, R"(sinal 11 \(local desconhecido\))"},
      {"abortar", SIGABRT, R"(sinal 6 \(local desconhecido\))"},
  };
  for (const auto& c : casos) conferir_uma_linha(c.modo, c.sinal, c.mensagem);
}

TEST(GanchoDePanico, FalhaDentroDoAlocadorOuSemPilhaDeixaSuaLinha) {
  // The hook runs in the signal handler with the heap corrupt (an abort from
  // inside malloc) or with no stack left (an overflow): it must neither touch
  // the allocator nor need the faulting thread's stack.
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "ASan replaces the allocator and reports the corruption itself";
#endif
  struct Caso {
    const char* modo;
    int sinal;
    const char* mensagem;
  } casos[] = {
      {"alocador", SIGABRT, R"(sinal 6 \(local desconhecido\))"},
      {"pilha", SIGSEGV, R"(sinal 11 \(local desconhecido\))"},
      {"pilha-em-fio", SIGSEGV, R"(sinal 11 \(local desconhecido\))"},
  };
  for (const auto& c : casos) conferir_uma_linha(c.modo, c.sinal, c.mensagem);
}

TEST(GanchoDePanico, RegistroPresoNaoSeguraOFim) {
  // Another thread holds the log's mutex for ever: the hook gives up on the
  // file and the process still ends by the default report.
  Desfecho d = rodar("preso");
  EXPECT_EQ(d.sinal, SIGABRT);
  ASSERT_EQ(d.stderr_.size(), 1u);
  EXPECT_NE(d.stderr_[0].find("[panico] quebrou com o registro preso (panico.cpp:"), std::string::npos);
  EXPECT_TRUE(d.no_arquivo.empty());
}

}  // namespace
}  // namespace orvan

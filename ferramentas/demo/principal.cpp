// orvan-demo: a local portal (with a stand-in for Google's consent page) and
// an update folder on 127.0.0.1, for trying the launcher without the real
// services. Prints its addresses and demo accounts, then serves until
// SIGINT or SIGTERM.
#include <httplib.h>
#include <signal.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "comum/porta_exclusiva.hpp"
#include "consentimento.hpp"
#include "conteudo_demo.hpp"
#include "entrega_lenta.hpp"
#include "plataforma/processos.hpp"
#include "portal_demo.hpp"
#include "publicacao.hpp"

namespace {

namespace fs = std::filesystem;
using namespace orvan::demo;

// Printed to standard error, with exit code 2, both when ler_opcoes refuses the command line and
// when numero refuses a value.
constexpr const char* kUso =
    "uso: orvan-demo --chave ARQUIVO --dados PASTA [--porta-portal N] [--porta-atualizacao N]\n"
    "                [--jogo ORVAN.exe] [--publicar orvan-publicar] [--launcher ARQUIVO]\n"
    "                [--nova-versao-em SEGUNDOS] [--validade-do-bilhete SEGUNDOS]\n"
    "                [--download-do-jogo-em SEGUNDOS]\n"
    "Portas 0 (o padrao): livres, escolhidas na partida.\n"
    "--download-do-jogo-em: cada executavel do jogo sai devagar, em cerca desse tempo (0, o padrao: sem freio).\n";

// The options given, keyed by name without the leading dashes. The lookup answers "" for an absent
// one, so an absent option and an empty value are the same to callers.
struct Opcoes {
  std::map<std::string, std::string> valores;
  std::string operator[](const std::string& k) const {
    auto it = valores.find(k);
    return it == valores.end() ? "" : it->second;
  }
};

// Reads strict pairs of name and value: an unknown name, or a last name with no value after it,
// refuses the whole line. A repeated option keeps its last value. Only --chave and --dados are
// required.
std::optional<Opcoes> ler_opcoes(int argc, char** argv) {
  static const char* kConhecidas[] = {
      "--chave",    "--dados",    "--porta-portal",   "--porta-atualizacao",   "--jogo",
      "--publicar", "--launcher", "--nova-versao-em", "--validade-do-bilhete", "--download-do-jogo-em"};
  Opcoes o;
  for (int i = 1; i < argc; i += 2) {
    const std::string k = argv[i];
    if (std::find(std::begin(kConhecidas), std::end(kConhecidas), k) == std::end(kConhecidas) || i + 1 >= argc)
      return std::nullopt;
    // "--chave" is stored as "chave", the form main asks for.
    o.valores[k.substr(2)] = argv[i + 1];
  }
  if (o["chave"].empty() || o["dados"].empty()) return std::nullopt;
  return o;
}

// Text to a number from 0 to `maximo`, or nullopt. Empty text answers `padrao` without the range
// test, which lets nova-versao-em default to -1, a value the command line cannot give.
std::optional<long> numero(const std::string& s, long padrao, long maximo) {
  if (s.empty()) return padrao;
  try {
    size_t fim = 0;
    long v = std::stol(s, &fim);
    // fim is where stol stopped: "80x" gives 80 with fim 2 of 3 and is refused. Text with no
    // number, or one too large for a long, throws and ends in the same nullopt.
    if (fim == s.size() && v >= 0 && v <= maximo) return v;
  } catch (...) {
  }
  return std::nullopt;
}

// Binds on 127.0.0.1; port 0 takes a free one. Answers the port, or 0.
int ligar(httplib::Server& s, long porta) {
  orvan::ferramentas::porta_exclusiva(s);
  if (porta == 0) return s.bind_to_any_port("127.0.0.1");
  return s.bind_to_port("127.0.0.1", static_cast<int>(porta)) ? static_cast<int>(porta) : 0;
}

}  // namespace

// The order is options, signal mask, first publication, ports, server threads, then the wait for a
// signal. Exit codes: 2 for a bad command line, 1 for a publication that fails before serving, 3
// for a taken port. A delayed publication that fails is only reported.
int main(int argc, char** argv) {
  auto opcoes = ler_opcoes(argc, argv);
  if (!opcoes) {
    std::cerr << kUso;
    return 2;
  }
  auto porta_portal = numero((*opcoes)["porta-portal"], 0, 65535);
  auto porta_atualizacao = numero((*opcoes)["porta-atualizacao"], 0, 65535);
  // -1: no second version; 0: published before serving; above 0: published by fio_versao after
  // that many seconds of serving.
  auto nova_em = numero((*opcoes)["nova-versao-em"], -1, 86400);
  auto validade = numero((*opcoes)["validade-do-bilhete"], 60, 86400);
  auto download_do_jogo = numero((*opcoes)["download-do-jogo-em"], 0, 3600);
  if (!porta_portal || !porta_atualizacao || !nova_em || !validade || !download_do_jogo) {
    std::cerr << kUso;
    return 2;
  }

  auto exe = orvan::plataforma::executavel_atual();
  // Without --publicar and --jogo both programs are looked for beside this executable, or under
  // the current folder when its path is unknown.
  const fs::path bin = exe.ok() ? exe.valor().parent_path() : fs::path(".");
  Publicacao pub{(*opcoes)["publicar"].empty() ? bin / "orvan-publicar" : fs::path((*opcoes)["publicar"]),
                 (*opcoes)["chave"], (*opcoes)["dados"]};
  const fs::path jogo = (*opcoes)["jogo"].empty() ? bin / "jogo-demo" / "ORVAN.exe" : fs::path((*opcoes)["jogo"]);
  std::optional<fs::path> launcher;
  if (!(*opcoes)["launcher"].empty()) launcher = fs::path((*opcoes)["launcher"]);

  // Signals go to the waiting main thread only; the servers' threads inherit the mask.
  // A shell's background job starts with SIGINT ignored; this server waits for it.
  signal(SIGINT, SIG_DFL);
  signal(SIGTERM, SIG_DFL);
  sigset_t sinais;
  sigemptyset(&sinais);
  sigaddset(&sinais, SIGINT);
  sigaddset(&sinais, SIGTERM);
  // sigwait below needs both signals blocked. One that arrives during the first publication stays
  // pending and ends the run once sigwait is reached.
  pthread_sigmask(SIG_BLOCK, &sinais, nullptr);

  // Served slowly, so that the update band shows its speed and the time left for a while.
  EntregaLenta entrega{std::chrono::seconds(*download_do_jogo)};
  // Every publication passes through here, on the main thread or on fio_versao. With a download
  // time set, the published game file is also handed to entrega, and a failure there counts as the
  // publication's.
  auto publicar = [&](const std::string& versao, const std::optional<fs::path>& com_launcher,
                      bool marcar) -> orvan::Feito<> {
    auto publicado = publicar_versao(pub, versao, jogo, com_launcher, marcar);
    if (!publicado.ok()) return orvan::erro(publicado.erro());
    if (*download_do_jogo > 0) return entrega.acrescentar(publicado.valor());
    return orvan::feito;
  };

  std::error_code ec;
  // Leftovers of an earlier run go first: with manifest.json gone, publicar_versao gives the first
  // publication an explicit serie.
  fs::remove_all(pub.dados / "update", ec);
  fs::remove_all(pub.dados / "versoes", ec);
  fs::create_directories(pub.dados / "update", ec);
  if (auto feito = publicar("1.0.0", std::nullopt, false); !feito.ok()) {
    std::cerr << "orvan-demo: a primeira versao nao foi publicada: " << feito.erro() << "\n";
    return 1;
  }

  // 0: the second version is there before the first request, so a launcher
  // started now (it looks for updates at start) updates itself at once.
  if (*nova_em == 0) {
    if (auto feito = publicar("1.1.0", launcher, true); !feito.ok()) {
      std::cerr << "orvan-demo: a versao 1.1.0 nao foi publicada: " << feito.erro() << "\n";
      return 1;
    }
  }

  // Only the ticket's life comes from the command line; the other rules keep their defaults.
  // portal and consentimento are declared before the servers they are mounted on, and so are
  // destroyed after them.
  PortalDemo portal(RegrasDoPortal{.validade_do_bilhete = std::chrono::seconds(*validade)});
  ConsentimentoDemo consentimento(portal);
  httplib::Server servidor_do_portal, servidor_da_atualizacao;
  portal.montar(servidor_do_portal);
  consentimento.montar(servidor_do_portal);
  montar_conteudo(servidor_do_portal);
  // no-cache makes a client ask the server again before it reuses a stored copy, so a version
  // published during the run is noticed.
  servidor_da_atualizacao.set_mount_point("/update", (pub.dados / "update").string(), {{"Cache-Control", "no-cache"}});
  if (*download_do_jogo > 0) entrega.montar(servidor_da_atualizacao, "/update");

  // Both ports are bound before any thread starts: a taken port can return with nothing to join,
  // and the addresses printed below carry the real numbers even when 0 was asked for.
  const int pp = ligar(servidor_do_portal, *porta_portal);
  if (pp == 0) {
    std::cerr << "orvan-demo: a porta " << *porta_portal
              << " do portal em 127.0.0.1 esta ocupada (outro orvan-demo ainda roda?)\n";
    return 3;
  }
  const int pa = ligar(servidor_da_atualizacao, *porta_atualizacao);
  if (pa == 0) {
    std::cerr << "orvan-demo: a porta " << *porta_atualizacao
              << " da atualizacao em 127.0.0.1 esta ocupada (outro orvan-demo ainda roda?)\n";
    return 3;
  }
  // listen_after_bind blocks until stop(), so each server needs a thread of its own.
  std::thread fio_portal([&] { servidor_do_portal.listen_after_bind(); });
  std::thread fio_atualizacao([&] { servidor_da_atualizacao.listen_after_bind(); });

  std::cout << "orvan-demo: portal em http://127.0.0.1:" << pp << "\n"
            << "orvan-demo: pagina do Google (demo) em http://127.0.0.1:" << pp << "/o/oauth2/v2/auth\n"
            << "orvan-demo: pasta de atualizacao em http://127.0.0.1:" << pa << "/update/ (versao "
            << (*nova_em == 0 ? "1.1.0" : "1.0.0") << ")\n";
  for (const auto& c : contas_do_demo()) {
    const char* s = c.situacao == SituacaoDaConta::ativa      ? "ativa"
                    : c.situacao == SituacaoDaConta::pendente ? "pendente"
                                                              : "suspensa";
    std::cout << "orvan-demo: conta " << s << ": " << c.email << " senha " << c.senha << "\n";
  }
  // endl flushes the lines above too, so a script reading through a pipe can wait for this one.
  std::cout << "orvan-demo: pronto" << std::endl;

  std::mutex trava;
  std::condition_variable parar;
  bool parando = false;
  std::thread fio_versao;
  if (*nova_em > 0) {
    fio_versao = std::thread([&] {
      std::unique_lock t(trava);
      // Sleeps for the delay, or leaves without publishing once parando is set. The predicate
      // makes a spurious wakeup harmless.
      if (parar.wait_for(t, std::chrono::seconds(*nova_em), [&] { return parando; })) return;
      // Released before publishing, so that main can take trava and stop the servers while
      // orvan-publicar runs.
      t.unlock();
      auto feito = publicar("1.1.0", launcher, true);
      if (feito.ok())
        std::cout << "orvan-demo: versao 1.1.0 publicada" << (launcher ? " (jogo e launcher)" : " (jogo)") << std::endl;
      else
        std::cerr << "orvan-demo: a versao 1.1.0 nao foi publicada: " << feito.erro() << std::endl;
    });
  }

  int sinal = 0;
  sigwait(&sinais, &sinal);
  {
    // Set under the lock, so the change cannot fall between fio_versao's test of parando and its
    // sleep, where the notification would be lost.
    std::lock_guard t(trava);
    parando = true;
  }
  parar.notify_all();
  servidor_do_portal.stop();
  servidor_da_atualizacao.stop();
  fio_portal.join();
  fio_atualizacao.join();
  // Not joinable when no delayed version was asked for. A publication already under way is waited
  // for, since the thread uses main's locals.
  if (fio_versao.joinable()) fio_versao.join();
  std::cout << "orvan-demo: encerrado" << std::endl;
  return 0;
}

/*
 * Publishes one version by running the orvan-publicar program on the demo's update folder. When a
 * marked version is asked for, the game and the launcher are first copied to versoes/VERSAO and
 * the copies are published in place of the originals. Any failed step returns its error at once,
 * and a non-zero exit code of the program counts as a failure.
 */
#include "publicacao.hpp"

#include <chrono>
#include <fstream>
#include <vector>

#include "plataforma/processos.hpp"

namespace orvan::demo {

namespace {

// Always starts from a fresh copy of `origem`, so publishing the same version again does not pile
// up markers. The bytes go after the end of the executable, where the system's loader does not
// look.
Resultado<fs::path> copia_marcada(const fs::path& origem, const fs::path& destino, const std::string& versao) {
  std::error_code ec;
  fs::create_directories(destino.parent_path(), ec);
  fs::copy_file(origem, destino, fs::copy_options::overwrite_existing, ec);
  // Also catches a folder that could not be created above, since the copy into it then fails.
  if (ec) return erro("copia de " + origem.string() + ": " + ec.message());
  std::ofstream f(destino, std::ios::binary | std::ios::app);
  f << "\norvan-demo " << versao << "\n";
  // Flushed before the test, because a full disk may show only when the buffer is written out.
  if (!f.flush()) return erro("marca em " + destino.string());
  fs::permissions(destino, fs::perms::owner_all, fs::perm_options::add, ec);
  return destino;
}

}  // namespace

Resultado<fs::path> publicar_versao(const Publicacao& p, const std::string& versao, const fs::path& jogo,
                                    const std::optional<fs::path>& launcher, bool marcar) {
  fs::path j = jogo;
  std::optional<fs::path> l = launcher;
  if (marcar) {
    const fs::path pasta = p.dados / "versoes" / versao;
    auto c = copia_marcada(jogo, pasta / "ORVAN.exe", versao);
    if (!c.ok()) return erro(c.erro());
    j = c.valor();
    if (launcher) {
      auto cl = copia_marcada(*launcher, pasta / launcher->filename(), versao);
      if (!cl.ok()) return erro(cl.erro());
      l = cl.valor();
    }
  }
  std::vector<std::string> argv = {p.publicar.string(),
                                   "publicar",
                                   "--chave",
                                   p.chave.string(),
                                   "--versao",
                                   versao,
                                   "--jogo",
                                   j.string(),
                                   "--pasta",
                                   (p.dados / "update").string()};
  if (l) {
    argv.push_back("--launcher");
    argv.push_back(l->string());
  }
  // The demo empties its update folder at every start, while a launcher keeps
  // the serie it verified last time and refuses a lower one: a run's first
  // publication starts above any earlier run's (two series per second).
  std::error_code ec;
  // At second 1000 a run starts with serie 2000, and one started ten seconds later with 2020.
  // Later publications of the same run find the manifest and pass no --serie.
  if (!fs::exists(p.dados / "update" / "manifest.json", ec)) {
    const auto segundos =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    argv.push_back("--serie");
    argv.push_back(std::to_string(2 * segundos));
  }
  auto codigo = plataforma::executar_e_esperar(argv);
  if (!codigo.ok()) return erro(codigo.erro());
  if (codigo.valor() != 0) return erro("orvan-publicar terminou com " + std::to_string(codigo.valor()));
  return j;
}

}  // namespace orvan::demo

#include "plataforma/copia_do_programa.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "plataforma/aleatorio.hpp"
#include "plataforma/arquivos.hpp"
#include "plataforma/linux/falha_do_sistema.hpp"

namespace orvan::plataforma {

namespace {

// Closes an Arquivo on every way out; `fechar_agora` closes it earlier, so
// that a write error the close reports is not lost.
class Aberto {
 public:
  explicit Aberto(Arquivo arquivo) : arquivo_(arquivo) {}
  ~Aberto() {
    if (arquivo_ >= 0) (void)fechar(arquivo_);
  }
  Aberto(const Aberto&) = delete;
  Aberto& operator=(const Aberto&) = delete;
  Arquivo arquivo() const { return arquivo_; }
  Feito<> fechar_agora() { return fechar(std::exchange(arquivo_, -1)); }

 private:
  Arquivo arquivo_;
};

// The temporary file, deleted unless it took the final name.
class Temporario {
 public:
  explicit Temporario(fs::path caminho) : caminho_(std::move(caminho)) {}
  ~Temporario() {
    if (!caminho_.empty()) (void)apagar(caminho_);
  }
  Temporario(const Temporario&) = delete;
  Temporario& operator=(const Temporario&) = delete;
  const fs::path& caminho() const { return caminho_; }
  void manter() { caminho_.clear(); }

 private:
  fs::path caminho_;
};

// Each missing folder of `pasta` is made 0700, as the XDG base-directory
// rules ask for the data folder: nothing in it is for other accounts.
// Existing folders, and links to folders, are left as they are.
Feito<> criar_pastas(const fs::path& pasta) {
  fs::path atual;
  for (const auto& parte : pasta) {
    atual /= parte;
    struct stat st {};
    if (::stat(atual.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) return erro(atual.string() + ": nao e uma pasta");
      continue;
    }
    if (errno != ENOENT) return erro(falha_do_sistema(atual.string()));
    if (::mkdir(atual.c_str(), 0700) != 0 && errno != EEXIST) return erro(falha_do_sistema("mkdir " + atual.string()));
  }
  return feito;
}

const char* tipo_do_arquivo(mode_t modo) {
  if (S_ISDIR(modo)) return "uma pasta";
  if (S_ISLNK(modo)) return "um link simbolico";
  return "um arquivo especial";
}

// What is at `destino`: absent, usable, a broken copy to replace, or
// something that is not ours (an error).
Resultado<std::optional<Copia>> examinar(const fs::path& destino) {
  struct stat st {};
  if (::lstat(destino.c_str(), &st) != 0) {
    if (errno == ENOENT) return std::optional<Copia>();
    return erro(falha_do_sistema(destino.string()));
  }
  if (!S_ISREG(st.st_mode))
    return erro(destino.string() + " e " + tipo_do_arquivo(st.st_mode) + ", que fica como esta");
  // A regular file (never a link, as lstat said) that the system would run.
  if (st.st_size > 0 && ::faccessat(AT_FDCWD, destino.c_str(), X_OK, AT_EACCESS) == 0)
    return std::optional<Copia>(Copia::existente);
  return std::optional<Copia>(Copia::refeita);
}

std::string hex_aleatorio() {
  unsigned char bytes[8];
  if (!bytes_aleatorios(bytes, sizeof bytes)) {
    // No random source: the process id still keeps two starts apart, and
    // the temporary file is created exclusively anyway.
    const auto pid = static_cast<unsigned long long>(::getpid());
    for (size_t i = 0; i < sizeof bytes; ++i) bytes[i] = static_cast<unsigned char>(pid >> (8 * (i % 4)));
  }
  std::string hex;
  char par[3];
  for (unsigned char b : bytes) {
    std::snprintf(par, sizeof par, "%02x", b);
    hex += par;
  }
  return hex;
}

// Copies the whole of `de` into `para`, and checks that all of it came.
Feito<> copiar_conteudo(Arquivo de, Arquivo para) {
  auto tamanho = tamanho_do_aberto(de);
  if (!tamanho) return erro(tamanho.erro());
  static constexpr size_t kBloco = 1 << 18;
  std::string bloco(kBloco, '\0');
  uint64_t total = 0;
  for (;;) {
    auto lido = ler(de, bloco.data(), kBloco);
    if (!lido) return erro(lido.erro());
    if (*lido == 0) break;
    if (auto e = escrever_tudo(para, std::string_view(bloco.data(), *lido)); !e) return erro(e.erro());
    total += *lido;
  }
  if (total != *tamanho)
    return erro("li " + std::to_string(total) + " de " + std::to_string(*tamanho) + " bytes do programa");
  return feito;
}

// Renames without replacing: a copy another start put there meanwhile
// stays. Answers false when the name was taken.
Resultado<bool> renomear_sem_substituir(const fs::path& de, const fs::path& para) {
  if (::renameat2(AT_FDCWD, de.c_str(), AT_FDCWD, para.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno == EEXIST) return false;
  if (errno != EINVAL && errno != ENOSYS) return erro(falha_do_sistema("rename " + para.string()));
  // Filesystems without RENAME_NOREPLACE (some network and FUSE ones): a
  // hard link never replaces either, then the temporary name goes.
  if (::link(de.c_str(), para.c_str()) == 0) {
    (void)::unlink(de.c_str());
    return true;
  }
  if (errno == EEXIST) return false;
  // Nor links: a plain rename, racing only with a start that copied in the
  // same instant.
  if (auto r = renomear_sobre(de, para); !r) return erro(r.erro());
  return true;
}

}  // namespace

bool pasta_gravavel(const fs::path& pasta) {
  return ::faccessat(AT_FDCWD, pasta.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

fs::path arquivo_do_programa_em_execucao() { return "/proc/self/exe"; }

Resultado<Copia> garantir_copia(const fs::path& origem, const fs::path& destino) {
  const fs::path pasta = destino.parent_path();
  if (pasta.empty() || destino.filename().empty()) return erro(destino.string() + ": caminho sem pasta ou sem nome");
  if (auto criadas = criar_pastas(pasta); !criadas) return erro(criadas.erro());
  auto encontrada = examinar(destino);
  if (!encontrada) return erro(encontrada.erro());
  if (*encontrada == Copia::existente) return Copia::existente;
  const Copia feita = encontrada->value_or(Copia::criada);

  auto aberta = abrir_para_leitura(origem);
  if (!aberta) return erro(aberta.erro());
  Aberto de(*aberta);
  Temporario tmp(pasta / (destino.filename().string() + "." + hex_aleatorio() + ".tmp"));
  auto criada = criar_novo(tmp.caminho());
  if (!criada) {
    tmp.manter();  // not ours: the exclusive create failed
    return erro(criada.erro());
  }
  Aberto para(*criada);
  auto no_temporario = [&](const std::string& texto) { return erro(tmp.caminho().string() + ": " + texto); };
  if (auto c = copiar_conteudo(de.arquivo(), para.arquivo()); !c) return no_temporario(c.erro());
  if (auto m = marcar_executavel(para.arquivo()); !m) return no_temporario(m.erro());
  if (auto d = descarregar(para.arquivo()); !d) return no_temporario(d.erro());
  if (auto f = para.fechar_agora(); !f) return no_temporario(f.erro());

  if (feita == Copia::criada) {
    auto renomeado = renomear_sem_substituir(tmp.caminho(), destino);
    if (!renomeado) return erro(renomeado.erro());
    if (!*renomeado) {
      // Another start made it meanwhile: its copy is as good as this one.
      auto agora = examinar(destino);
      if (!agora) return erro(agora.erro());
      if (*agora != Copia::existente) return erro(destino.string() + ": mudou durante a copia");
      return Copia::existente;
    }
  } else if (auto r = renomear_sobre(tmp.caminho(), destino); !r) {
    return erro(r.erro());
  }
  tmp.manter();
  // The new name on the device too; the copy is complete either way.
  (void)descarregar_pasta(pasta);
  return feita;
}

Feito<> trocar_de_programa(const fs::path& programa, char* const* argv) {
  ::execv(programa.c_str(), argv);
  return erro(falha_do_sistema(programa.string()));
}

}  // namespace orvan::plataforma

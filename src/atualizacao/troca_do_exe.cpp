/*
 * Puts a downloaded file in an executable's place by renaming it within the same folder, and
 * tidies up what interrupted runs leave there. A Temporario owns the open handle and the path of
 * the new file; it comes from criar_temporario or abrir_parcial, is filled by the caller and is
 * then consumed by trocar, which checks the digest before touching the target. File names carry
 * the state between launches: a 64-digit name marks a resumable download, and ".antigo" marks the
 * old executable set aside. limpar_sobras relies on those names to restore or delete.
 */
#include "atualizacao/troca_do_exe.hpp"

#include <algorithm>
#include <cstdint>

#include "nucleo/resumo_de_arquivo.hpp"
#include "plataforma/aleatorio.hpp"
#include "plataforma/arquivos.hpp"
#include "plataforma/processos.hpp"
#include "registro/registro.hpp"

namespace orvan::atualizacao {

namespace {

constexpr std::string_view kAntigo = ".antigo";
constexpr std::string_view kTmp = ".tmp";

bool utf8_valido(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    auto c = static_cast<unsigned char>(s[i]);
    // The lead byte gives the sequence length; a stray continuation byte, or 0xF8 and above, gives
    // 0 and is refused.
    size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    // Keeps the lead byte's payload bits: for C3 A9, n is 2 and the mask 0x1F, leaving 3; the loop
    // then forms 3 << 6 | 0x29 = 0xE9.
    uint32_t cp = n == 1 ? c : c & (0x7F >> n);
    for (size_t k = 1; k < n; ++k) {
      auto b = static_cast<unsigned char>(s[i + k]);
      if ((b & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (b & 0x3F);
    }
    // Smallest code point allowed per length, indexed by n. It refuses overlong forms: C0 AF
    // decodes to 0x2F, below the 0x80 that two bytes require.
    static constexpr uint32_t kMinimo[] = {0, 0, 0x80, 0x800, 0x10000};
    if (n > 1 && cp < kMinimo[n]) return false;
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += n;
  }
  return true;
}

bool hex_minusculo(std::string_view s) {
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// The digest in a kept download's name ("<target>.<64 hex>.tmp"), or nothing.
std::optional<std::string_view> digest_do_parcial(std::string_view item, std::string_view alvo) {
  constexpr size_t kHex = 64;
  // The exact length is tested first, which keeps the index and the substr below in range. For
  // "jogo.exe" it is 8 + 1 + 64 + 4 = 77, so the shorter random names from criar_temporario do not
  // match.
  if (item.size() != alvo.size() + 1 + kHex + kTmp.size() || !item.starts_with(alvo) || item[alvo.size()] != '.' ||
      !item.ends_with(kTmp))
    return std::nullopt;
  std::string_view hex = item.substr(alvo.size() + 1, kHex);
  if (!hex_minusculo(hex)) return std::nullopt;
  return hex;
}

void registrar_removido(const std::string& nome) {
  registrar("[atualizacao] resto de outra abertura removido: " + nome);
}

// Errors count as "no", since the error_code form does not throw. Links are followed, so a link to
// a regular file counts as one.
bool e_arquivo_comum(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

// The rename through the handle, with its two preconditions.
Resultado<Vazio, plataforma::FalhaDeArquivo> renomear_pelo_handle(const Temporario& t, const fs::path& alvo,
                                                                  bool conferir_se_em_uso) {
  if (alvo.empty()) return erro(plataforma::FalhaDeArquivo{"destino vazio"});
  const fs::path pasta_tmp = t.caminho().parent_path();
  const fs::path pasta_alvo = alvo.parent_path();
  // A rename cannot carry a file across file systems, so both must share a folder. The paths are
  // compared as written, so two spellings of one folder are refused.
  if (pasta_tmp.empty() || pasta_alvo.empty() || pasta_tmp != pasta_alvo)
    return erro(plataforma::FalhaDeArquivo{"o .tmp nao esta na pasta do destino"});
  std::error_code ec;
  fs::path absoluto = fs::absolute(alvo, ec);
  if (ec) return erro(plataforma::FalhaDeArquivo{alvo.string() + ": " + ec.message()});
  if (conferir_se_em_uso && !plataforma::kRecusaTrocarProgramaEmUso && e_arquivo_comum(alvo)) {
    // This system would replace a running program's file without a word (the
    // process keeps the old one); refuse as Windows does.
    auto rodando = plataforma::processo_rodando(alvo.filename().string());
    // If the process list cannot be read, the rename goes ahead.
    if (rodando.ok() && *rodando)
      return erro(plataforma::FalhaDeArquivo{alvo.filename().string() + " esta em execucao", true, false});
  }
  return plataforma::renomear_aberto(t.arquivo(), t.caminho(), absoluto);
}

void descarregar_depois_de_renomear(Temporario& t, const fs::path& alvo) {
  // Best effort: the swap has happened; these make it survive a power cut.
  (void)plataforma::descarregar(t.arquivo());
  (void)plataforma::descarregar_pasta(alvo.parent_path());
}

}  // namespace

Temporario::Temporario(fs::path caminho, plataforma::Arquivo arquivo)
    : caminho_(std::move(caminho)), arquivo_(arquivo), aberto_(true) {}

Temporario::Temporario(Temporario&& outro) noexcept
    : caminho_(std::move(outro.caminho_)), arquivo_(outro.arquivo_), aberto_(outro.aberto_) {
  // Without this the moved-from object's destructor would close the handle and delete the file its
  // new owner is using.
  outro.aberto_ = false;
}

Temporario& Temporario::operator=(Temporario&& outro) noexcept {
  if (this != &outro) {
    // Assignment deletes the file held until now before taking the other one.
    descartar();
    caminho_ = std::move(outro.caminho_);
    arquivo_ = outro.arquivo_;
    aberto_ = outro.aberto_;
    outro.aberto_ = false;
  }
  return *this;
}

// Deletion is the default: a file survives only if fechar was called or ownership moved on, so
// early returns leave nothing behind.
Temporario::~Temporario() { descartar(); }

void Temporario::descartar() {
  if (!aberto_) return;
  // Cleared first so that a second call, or the destructor, does nothing. The handle is closed
  // before the deletion because Windows can refuse to delete an open file.
  aberto_ = false;
  (void)plataforma::fechar(arquivo_);
  (void)plataforma::apagar(caminho_);
}

// Gives up the handle but leaves the file on disk. Used for a download worth resuming, and after a
// rename, when the file already lives under the target's name.
void Temporario::fechar() {
  if (!aberto_) return;
  aberto_ = false;
  (void)plataforma::fechar(arquivo_);
}

fs::path caminho_do_antigo(const fs::path& alvo) {
  fs::path p = alvo;
  // += appends to the file name itself, giving "jogo.exe.antigo"; the / operator would name an
  // entry inside a folder.
  p += std::string(kAntigo);
  return p;
}

// Eight random bytes become 16 hex digits, so the name says nothing about the content;
// limpar_sobras treats such a file as a leftover, not as a download to resume.
Resultado<Temporario> criar_temporario(const fs::path& alvo) {
  uint8_t aleatorio[8];
  if (auto r = plataforma::bytes_aleatorios(aleatorio, sizeof aleatorio); !r) return erro(r.erro());
  // Appended piece by piece: `"." + std::string` makes GCC 12 at -O3 report a
  // bogus -Wrestrict overlap (GCC bug 105329); the Release build with -Werror
  // shows it. The plain form can come back once the build's GCC no longer warns.
  std::string sufixo = ".";
  sufixo += em_hexadecimal(aleatorio, sizeof aleatorio);
  sufixo += kTmp;
  fs::path caminho = alvo;
  caminho += sufixo;
  auto a = plataforma::criar_novo(caminho);
  if (!a) return erro(a.erro());
  Temporario t(caminho, *a);
  if (auto x = plataforma::marcar_executavel(*a); !x) return erro(x.erro());  // t discards itself
  return t;
}

// The name depends only on target and digest, which is how a later launch finds the same download
// again.
fs::path caminho_do_parcial(const fs::path& alvo, std::string_view sha256) {
  fs::path caminho = alvo;
  std::string sufixo = ".";
  sufixo += sha256;
  sufixo += kTmp;
  caminho += sufixo;
  return caminho;
}

Resultado<Parcial> abrir_parcial(const fs::path& alvo, std::string_view sha256, uint64_t tamanho) {
  const fs::path caminho = caminho_do_parcial(alvo, sha256);
  if (auto a = plataforma::abrir_existente(caminho); a) {
    Temporario t(caminho, *a);
    auto ja = plataforma::tamanho_do_aberto(*a);
    // With a published size of 1000, a file of 400 bytes resumes at 400 and one of 1000 is
    // returned as complete, while 1001 is deleted. Size proves nothing about content; the digest
    // check in trocar does that.
    if (ja && *ja <= tamanho) {
      if (auto x = plataforma::marcar_executavel(*a); !x) return erro(x.erro());
      return Parcial{std::move(t), *ja};
    }
    t.descartar();  // larger than the published file, or unreadable: start again
    registrar_removido(caminho.filename().string());
  } else if (plataforma::apagar(caminho).ok()) {
    registrar_removido(caminho.filename().string());  // a link, or something else we cannot resume
  }
  auto a = plataforma::criar_novo(caminho);
  if (!a) return erro(a.erro());
  Temporario t(caminho, *a);
  if (auto x = plataforma::marcar_executavel(*a); !x) return erro(x.erro());  // t discards itself
  return Parcial{std::move(t), 0};
}

void podar_parciais(const fs::path& alvo, const std::vector<std::string_view>& manter) {
  const fs::path pasta = alvo.parent_path();
  const std::string nome = alvo.filename().string();
  if (pasta.empty() || nome.empty()) return;
  auto itens = plataforma::listar_pasta(pasta);
  if (!itens) return;
  for (const auto& item : *itens) {
    const std::string n = item.filename().string();
    auto digest = digest_do_parcial(n, nome);
    // Skips names that are not kept downloads and those whose digest the caller still wants. The
    // digest is a view into n, so it must not outlive this iteration.
    if (!digest || std::find(manter.begin(), manter.end(), *digest) != manter.end()) continue;
    if (plataforma::apagar(pasta / n).ok()) registrar_removido(n);
  }
}

// Takes the file by value: whatever the outcome, the caller no longer owns it, and on the failure
// returns it is discarded. Hashing and renaming use the same open handle, so the bytes checked
// belong to the file put in place.
Feito<FalhaDaTroca> trocar(Temporario tmp, std::string_view sha256_esperado, const fs::path& alvo, ModoDeTroca modo,
                           const MarcoDaTroca& marco) {
  const std::string nome_tmp = tmp.caminho().string();
  // Writing leaves the position after the last byte, so without this the hash would miss the
  // start.
  if (auto p = plataforma::posicionar(tmp.arquivo(), 0); !p) {
    registrar("[atualizacao] nao li " + nome_tmp + ": " + p.erro());
    tmp.descartar();
    return erro(FalhaDaTroca::pasta);
  }
  auto sha = sha256_do_aberto(tmp.arquivo());
  if (!sha) {
    registrar("[atualizacao] nao li " + nome_tmp + ": " + sha.erro());
    tmp.descartar();
    return erro(FalhaDaTroca::pasta);
  }
  if (*sha != sha256_esperado) {
    registrar("[atualizacao] o exe baixado nao e o do manifesto (" + sha->substr(0, 8) + " vs " +
              std::string(sha256_esperado.substr(0, 8)) + "); descartado");
    tmp.descartar();
    // Kept distinct from a folder failure because baixar_e_trocar reacts to it by fetching a
    // resumed file again, whole.
    return erro(FalhaDaTroca::download);
  }
  if (marco) marco("conferido");

  if (modo == ModoDeTroca::substituir) {
    // One rename replaces the target directly, so no backup is made and a failure here needs no
    // rollback.
    auto r = renomear_pelo_handle(tmp, alvo, true);
    if (r) {
      descarregar_depois_de_renomear(tmp, alvo);
      // fechar, not descartar: the file is now the installed executable. It comes after the flush,
      // which needs the open handle.
      tmp.fechar();
      return feito;
    }
    registrar("[atualizacao] nao pus o exe novo no lugar: " + r.erro().texto);
    tmp.descartar();
    bool em_uso = r.erro().em_uso;
    // A denied access may also mean that the program is running, so the process list decides; if
    // it cannot be read, the folder is blamed.
    if (!em_uso && r.erro().acesso_negado) {
      auto rodando = plataforma::processo_rodando(alvo.filename().string());
      em_uso = rodando.ok() && *rodando;
    }
    return erro(em_uso ? FalhaDaTroca::jogo_aberto : FalhaDaTroca::pasta);
  }

  const fs::path antigo = caminho_do_antigo(alvo);
  bool afastado = false;
  // With no regular file at the target there is nothing to set aside, and afastado stays false so
  // that no rollback is tried. An older .antigo is removed first to free the name.
  if (e_arquivo_comum(alvo)) {
    (void)plataforma::apagar(antigo);
    if (auto r = plataforma::renomear(alvo, antigo); !r) {
      registrar("[atualizacao] nao afastei o exe atual: " + r.erro().texto);
      tmp.descartar();
      return erro(r.erro().em_uso ? FalhaDaTroca::jogo_aberto : FalhaDaTroca::pasta);
    }
    // From here until the next rename the target's name is vacant. If the process dies in between,
    // limpar_sobras brings the .antigo back.
    afastado = true;
    if (marco) marco("afastado");
  }
  auto r = renomear_pelo_handle(tmp, alvo, false);
  if (r) {
    descarregar_depois_de_renomear(tmp, alvo);
    if (afastado) {
      // The swap has already succeeded, so an old file that cannot be deleted is only logged;
      // limpar_sobras tries again on a later run.
      if (auto a = plataforma::apagar(antigo); !a)
        registrar("[atualizacao] o exe antigo ficou em " + antigo.string() + ": " + a.erro());
    }
    tmp.fechar();
    return feito;
  }
  registrar("[atualizacao] nao pus o exe novo no lugar: " + r.erro().texto);
  if (afastado) {
    // Puts the old executable back. If that fails too, the .antigo stays on disk, where
    // limpar_sobras can still restore it.
    if (auto v = plataforma::renomear(antigo, alvo); !v)
      registrar("[atualizacao] e o antigo nao voltou: a pasta ficou sem " + alvo.string());
    else
      (void)plataforma::descarregar_pasta(alvo.parent_path());
  }
  tmp.descartar();
  return erro(r.erro().em_uso ? FalhaDaTroca::jogo_aberto : FalhaDaTroca::pasta);
}

// Restoring comes before deleting for each target, because an .antigo may be the only copy left. A
// folder that cannot be listed is skipped without ending the loop.
void limpar_sobras(const std::vector<fs::path>& alvos) {
  for (const auto& alvo : alvos) {
    const fs::path pasta = alvo.parent_path();
    const std::string nome = alvo.filename().string();
    if (pasta.empty() || nome.empty() || !utf8_valido(nome)) continue;

    std::error_code ec;
    const auto info = fs::status(alvo, ec);
    const bool sem_info = ec || info.type() == fs::file_type::not_found;
    const fs::path antigo = caminho_do_antigo(alvo);
    if (sem_info && e_arquivo_comum(antigo)) {
      if (auto r = plataforma::renomear(antigo, alvo); r) {
        (void)plataforma::descarregar_pasta(pasta);
        registrar("[atualizacao] " + nome + " faltava e voltou do .antigo");
      } else {
        registrar("[atualizacao] " + nome + " falta e o .antigo nao voltou: " + r.erro().texto);
      }
    }
    // Asked again after the possible restore: while the target is still missing, its .antigo must
    // not be deleted below.
    const bool existe = e_arquivo_comum(alvo);

    auto itens = plataforma::listar_pasta(pasta);
    if (!itens) continue;
    // The dot keeps neighbours out: for "jogo.exe", a file called "jogo.exe2.tmp" does not match.
    const std::string prefixo = nome + ".";
    for (const auto& item : *itens) {
      const std::string n = item.filename().string();
      if (!utf8_valido(n) || !n.starts_with(prefixo) || n.size() <= 3) continue;
      // Temporary files go unless their name holds a full digest, since those are resumable and
      // left to podar_parciais. An .antigo goes only when the target is present.
      bool apagar = (n.ends_with(kTmp) && !digest_do_parcial(n, nome)) || (existe && n.ends_with(kAntigo));
      if (apagar && plataforma::apagar(pasta / n).ok()) registrar_removido(n);
    }
  }
}

}  // namespace orvan::atualizacao

#pragma once
// Replacing an executable without ever leaving half of one in its folder: the
// new file is written to a temporary file beside the target, checked against
// its expected SHA-256 and renamed over the target. Also the clean-up of what
// an interrupted run left behind.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/resultado.hpp"
#include "plataforma/arquivos.hpp"

namespace orvan::atualizacao {

namespace fs = std::filesystem;

// "<target>.<16 hex>.tmp" beside the target, held open from its creation to the
// end of the swap. Move-only; a Temporario still held when it goes out of
// scope is discarded, so no failure path leaves the file behind.
class Temporario {
 public:
  Temporario(fs::path caminho, plataforma::Arquivo arquivo);
  Temporario(Temporario&& outro) noexcept;
  Temporario& operator=(Temporario&& outro) noexcept;
  Temporario(const Temporario&) = delete;
  Temporario& operator=(const Temporario&) = delete;
  ~Temporario();

  const fs::path& caminho() const { return caminho_; }
  plataforma::Arquivo arquivo() const { return arquivo_; }
  bool aberto() const { return aberto_; }
  // Closes the handle and deletes the file; a failure to delete is ignored.
  void descartar();
  // Closes the handle and keeps the file (it has taken its new name).
  void fechar();

 private:
  fs::path caminho_;
  plataforma::Arquivo arquivo_ = -1;
  bool aberto_ = false;
};

// "<target>.antigo", the moved-aside file.
fs::path caminho_do_antigo(const fs::path& alvo);

// Creates a new temporary file beside `alvo` (an existing name is an error).
Resultado<Temporario> criar_temporario(const fs::path& alvo);

// The download of one published file, kept across launches: a temporary file
// named after the published digest, "<target>.<64 hex>.tmp", so the next run
// that wants the same digest resumes it. Older launchers take it for a
// leftover and delete it, as they delete every "<target>.*.tmp".
fs::path caminho_do_parcial(const fs::path& alvo, std::string_view sha256);

struct Parcial {
  Temporario temporario;
  uint64_t ja_baixado = 0;  // bytes kept from an earlier launch; 0 for a new file
};
// Opens the kept download of `sha256` beside `alvo` (deleted first when it
// holds more than `tamanho` bytes), or creates it.
Resultado<Parcial> abrir_parcial(const fs::path& alvo, std::string_view sha256, uint64_t tamanho);

// Deletes every kept download beside `alvo` except those of `manter` (the
// digests the run downloads now: the executable's, a patch's; none when it
// downloads nothing). Blocking.
void podar_parciais(const fs::path& alvo, const std::vector<std::string_view>& manter);

enum class ModoDeTroca {
  substituir,  // the game: the temporary file is renamed over the target
  afastar      // the launcher: the target becomes "<target>.antigo" first
};

enum class FalhaDaTroca {
  jogo_aberto,  // the target is in use by a running program
  download,     // the file's SHA-256 is not the expected one
  pasta         // anything else
};

// Called with "conferido" after the digest check and, in move-aside mode, with
// "afastado" between the two renames. For tests that stop a swap half-way.
using MarcoDaTroca = std::function<void(std::string_view)>;

// Checks the file's SHA-256 (64 lower-case hex) against `sha256_esperado` and
// renames it to `alvo`. Blocking file work: run it on a worker. In every
// outcome the handle is closed; on failure the temporary file is deleted.
Feito<FalhaDaTroca> trocar(Temporario temporario, std::string_view sha256_esperado, const fs::path& alvo,
                           ModoDeTroca modo, const MarcoDaTroca& marco = {});

// Tidies what an interrupted run left beside each target: restores a missing
// target from its ".antigo" file, deletes "<target>.*.tmp" files (except the
// kept downloads, which wait for the verified manifest: podar_parciais) and,
// when the target exists, its ".antigo" file. Never fails. Blocking.
void limpar_sobras(const std::vector<fs::path>& alvos);

}  // namespace orvan::atualizacao

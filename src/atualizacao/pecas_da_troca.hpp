#pragma once
// The download and replacement pieces as the update run uses them.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "atualizacao/arquivos_publicados.hpp"
#include "atualizacao/faixa.hpp"
#include "atualizacao/manifesto.hpp"
#include "atualizacao/troca_do_exe.hpp"

namespace orvan::atualizacao {

// Where a download-and-swap stopped. The detail lines of the download and
// the swap are already logged; the caller logs the step's own line.
struct FalhaDoBaixarETrocar {
  enum class Etapa { Criacao, Download, Troca } etapa = Etapa::Troca;
  std::string texto;              // Criacao, Download: the error text
  Motivo motivo = Motivo::Pasta;  // Troca: the reason
};

using Progresso = std::function<void(uint64_t bytes, uint64_t total)>;

// Resumes or creates the kept download of `exe` beside `alvo` (deleting those
// of other digests), downloads the rest and swaps it in with the given mode.
// A failed download keeps the file for the next launch; a failed swap deletes
// it; a resumed file that fails the digest is downloaded once more, whole. An
// exception inside counts as a failed swap (reason Pasta).
//
// With a `remendo` (one from the installed file's digest to `exe`'s), the
// patch is downloaded the same way (kept under its own digest), checked and
// applied to `alvo` first; any failure of that writes one line and goes on
// with the whole download. Only a failed swap of the result ends there, as
// the swap of a whole download would have.
Feito<FalhaDoBaixarETrocar> baixar_e_trocar(const ContextoDaAtualizacao& contexto, const Exe& exe,
                                            const std::filesystem::path& alvo, ModoDeTroca modo,
                                            const Progresso& progresso,
                                            const std::optional<Remendo>& remendo = std::nullopt);

}  // namespace orvan::atualizacao

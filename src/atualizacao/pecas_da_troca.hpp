#pragma once
// The download and replacement pieces as the update run uses them.
#include <cstdint>
#include <filesystem>
#include <functional>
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
Feito<FalhaDoBaixarETrocar> baixar_e_trocar(const ContextoDaAtualizacao& contexto, const Exe& exe,
                                            const std::filesystem::path& alvo, ModoDeTroca modo,
                                            const Progresso& progresso);

}  // namespace orvan::atualizacao

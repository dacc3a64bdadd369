#pragma once
// Download of a published executable into its temporary file, resuming an
// interrupted transfer with a range request and retrying after pauses.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "atualizacao/cliente_de_atualizacao.hpp"
#include "atualizacao/troca_do_exe.hpp"
#include "base/resultado.hpp"
#include "plataforma/relogio.hpp"

namespace orvan::atualizacao {

// Pauses between attempts and the clocks; tests inject their own.
struct RitmoDoDownload {
  std::vector<std::chrono::milliseconds> pausas{std::chrono::seconds(2), std::chrono::seconds(4),
                                                std::chrono::seconds(8)};
  std::function<void(std::chrono::milliseconds)> esperar;  // empty: sleeps
  std::function<plataforma::Instante()> relogio;           // empty: the monotonic clock
  std::chrono::milliseconds intervalo_do_progresso{100};
};

// Bytes written so far and the expected total.
using AoProgresso = std::function<void(uint64_t bytes, uint64_t total)>;

// Fetches `exe/<sha256>` under `base` into `temporario` until it holds exactly
// `tamanho` bytes, flushed to the disk. Answers the failure text otherwise
// (the caller logs it and discards or keeps the temporary file). Never checks
// the digest. `ja_escrito`: bytes the file already holds from offset 0 (a
// download kept from an earlier launch), resumed with a range request.
Feito<> baixar_exe(ClienteDeAtualizacao& cliente, std::string_view base, std::string_view sha256, uint64_t tamanho,
                   Temporario& temporario, const AoProgresso& progresso, const RitmoDoDownload& ritmo = {},
                   uint64_t ja_escrito = 0);

// Whether a 206 answer's Content-Range starts at `esperado`.
bool trecho_comeca_em(const std::optional<std::string>& content_range, uint64_t esperado);

}  // namespace orvan::atualizacao

/*
 * Streams the published executable into a temporary file, over as many requests as the pauses
 * allow. baixar_exe owns the byte count and the write-back helper and builds a new Tentativa for
 * each round; the count is shared by reference, so a later round resumes where the earlier one
 * stopped. Within a round the header callback decides whether the body is usable and lines up the
 * file, then the chunk callback writes and counts. A round ends as complete, retryable or fatal,
 * and that verdict drives the loop.
 */
#include "atualizacao/download_do_exe.hpp"

#include <optional>
#include <string>
#include <thread>

#include "atualizacao/escrita_adiantada.hpp"
#include "plataforma/arquivos.hpp"
#include "plataforma/relogio.hpp"
#include "registro/registro.hpp"

namespace orvan::atualizacao {

namespace {

// Accepts an empty text too, so the caller tests the length first.
bool e_hex_minusculo(std::string_view s) {
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

bool e_branco(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Takes digits with one optional leading plus; empty, negative or overflowing text gives nullopt
// rather than a wrapped number.
std::optional<uint64_t> decimal_sem_sinal(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    uint64_t d = static_cast<uint64_t>(c - '0');
    // Tests before multiplying. With v at 1844674407370955161 a digit 5 still fits, reaching
    // UINT64_MAX, while a digit 6 lowers the limit to 1844674407370955160 and is refused.
    if (v > (UINT64_MAX - d) / 10) return std::nullopt;
    v = v * 10 + d;
  }
  return v;
}

// Write-back while downloading: steps of 8 MiB, at most 4 of them waiting for
// the device before the download waits too.
constexpr uint64_t kPassoDaGravacao = 8 * 1048576;
// Four steps of 8 MiB let 32 MiB queue up; handing over a fifth blocks until the oldest is done.
constexpr size_t kPassosPendentes = 4;

enum class Fim { completo, retentavel, fatal };
struct Desfecho {
  Fim fim;
  std::string texto;
};

std::string nao_gravei(const Temporario& t, const std::string& e) {
  return "nao gravei " + t.caminho().string() + ": " + e;
}

// One request and the streaming of its body.
class Tentativa {
 public:
  Tentativa(ClienteDeAtualizacao& cliente, const std::string& endereco, uint64_t tamanho, Temporario& temporario,
            uint64_t& escrito, EscritaAdiantada& escrita, const AoProgresso& progresso, const RitmoDoDownload& ritmo)
      : cliente_(cliente),
        endereco_(endereco),
        tamanho_(tamanho),
        tmp_(temporario),
        escrito_(escrito),
        escrita_(escrita),
        progresso_(progresso),
        ritmo_(ritmo) {}

  Desfecho fazer() {
    // A kept file may already be whole; a range starting at its end would have no bytes to ask
    // for.
    if (escrito_ == tamanho_) return {Fim::completo, {}};
    Pedido pedido{endereco_, {}, std::nullopt};
    // With 1000 bytes held the header reads bytes=1000-, open-ended; with none the whole file is
    // requested.
    if (escrito_ > 0) pedido.cabecalhos.emplace_back("Range", "bytes=" + std::to_string(escrito_) + "-");

    auto r = cliente_.pedir(
        pedido, [this](const Cabeca& c) { return ao_cabecalho(c); },
        [this](std::string_view p) { return ao_pedaco(p); });
    // Checked first: a callback that refuses also cuts the request short, and its reason must win
    // over the retryable outcomes below.
    if (fatal_) return {Fim::fatal, *fatal_};
    if (!r) return {Fim::retentavel, "exe: " + r.erro()};
    if (fora_do_lugar_) return {Fim::retentavel, "exe: trecho fora do lugar pedido"};
    if (r->status == 404) return {Fim::retentavel, "exe: HTTP 404, o bucket ainda publica"};
    // Redirects are not followed, and one will still be there after a pause.
    if (r->status >= 300 && r->status <= 399) return {Fim::fatal, "exe: HTTP " + r->status_e_razao()};
    if (r->status != 200 && r->status != 206) return {Fim::retentavel, "exe: HTTP " + std::to_string(r->status)};

    avisar();
    if (escrito_ == tamanho_) return {Fim::completo, {}};
    return {Fim::retentavel, "exe veio com " + std::to_string(escrito_) + " de " + std::to_string(tamanho_) + " bytes"};
  }

 private:
  plataforma::Instante agora() const { return ritmo_.relogio ? ritmo_.relogio() : plataforma::agora_monotonico(); }

  void avisar() {
    if (progresso_) progresso_(escrito_, tamanho_);
  }

  // Both failures that end a transfer here drop what was written: a 200 sends
  // the whole file again, a misplaced 206 is followed by a fresh request.
  bool recomecar_do_zero() {
    if (auto t = plataforma::truncar(tmp_.arquivo(), 0); !t) {
      fatal_ = nao_gravei(tmp_, t.erro());
      return false;
    }
    escrito_ = 0;
    return true;
  }

  // Only 200 and 206 let a body through. A 200 restarts the count even after a range was
  // requested, as the server then sends from byte 0; other statuses are turned away here and
  // judged in fazer by their number.
  bool ao_cabecalho(const Cabeca& c) {
    if (c.status == 200) {
      if (!recomecar_do_zero()) return false;
    } else if (c.status == 206) {
      if (!trecho_comeca_em(c.campo("content-range"), escrito_)) {
        if (recomecar_do_zero()) fora_do_lugar_ = true;
        return false;
      }
    } else {
      return false;
    }
    // ao_pedaco writes at the current file position, so count, step tracker and position must
    // agree before the first chunk.
    escrita_.recomecar_em(escrito_);
    if (auto p = plataforma::posicionar(tmp_.arquivo(), escrito_); !p) {
      fatal_ = nao_gravei(tmp_, p.erro());
      return false;
    }
    inicio_do_aviso_ = agora();
    return true;
  }

  bool ao_pedaco(std::string_view pedaco) {
    // Tested before writing, so a chunk never takes the file past the manifest's size.
    if (escrito_ + pedaco.size() > tamanho_) {
      fatal_ = "exe veio maior que os " + std::to_string(tamanho_) + " bytes do manifesto";
      return false;
    }
    if (auto e = plataforma::escrever_tudo(tmp_.arquivo(), pedaco); !e) {
      fatal_ = nao_gravei(tmp_, e.erro());
      return false;
    }
    escrito_ += pedaco.size();
    escrita_.escrito_ate(escrito_);
    auto t = agora();
    // Limits notices to one per interval; fazer sends the last count regardless.
    if (t - inicio_do_aviso_ >= ritmo_.intervalo_do_progresso) {
      avisar();
      inicio_do_aviso_ = t;
    }
    return true;
  }

  ClienteDeAtualizacao& cliente_;
  const std::string& endereco_;
  uint64_t tamanho_;
  Temporario& tmp_;
  uint64_t& escrito_;
  EscritaAdiantada& escrita_;
  const AoProgresso& progresso_;
  const RitmoDoDownload& ritmo_;
  std::optional<std::string> fatal_;
  bool fora_do_lugar_ = false;
  plataforma::Instante inicio_do_aviso_{};
};

}  // namespace

bool trecho_comeca_em(const std::optional<std::string>& content_range, uint64_t esperado) {
  if (!content_range) return false;
  const std::string& v = *content_range;
  for (char c : v) {
    auto u = static_cast<unsigned char>(c);
    if (!(c == '\t' || (u >= 0x20 && u < 0x7F))) return false;
  }
  if (v.size() <= 5 || !std::string_view(v).starts_with("bytes ")) return false;
  std::string_view resto = std::string_view(v).substr(6);
  resto = resto.substr(0, resto.find('-'));
  while (!resto.empty() && e_branco(resto.front())) resto.remove_prefix(1);
  while (!resto.empty() && e_branco(resto.back())) resto.remove_suffix(1);
  auto inicio = decimal_sem_sinal(resto);
  return inicio && *inicio == esperado;
}

Feito<> baixar_exe(ClienteDeAtualizacao& cliente, std::string_view base, std::string_view sha256, uint64_t tamanho,
                   Temporario& temporario, const AoProgresso& progresso, const RitmoDoDownload& ritmo,
                   uint64_t ja_escrito) {
  // The digest names the file under exe/; anything else must not reach the path.
  if (sha256.size() != 64 || !e_hex_minusculo(sha256)) return erro("rota do exe invalida");
  auto endereco = resolver_endereco(base, "exe/" + std::string(sha256));
  if (!endereco) return erro("rota do exe invalida");
  if (ja_escrito > tamanho) return erro("exe veio maior que os " + std::to_string(tamanho) + " bytes do manifesto");
  if (progresso) progresso(ja_escrito, tamanho);

  uint64_t escrito = ja_escrito;  // survives from one attempt to the next
  // Counts pauses over the whole download, without resetting on progress: the default three pauses
  // allow four attempts.
  size_t pausas_usadas = 0;
  // Optional so that it can be ended before the flush; on the error returns its destructor still
  // joins the worker before the caller gets the file back.
  std::optional<EscritaAdiantada> escrita;
  escrita.emplace(temporario.arquivo(), kPassoDaGravacao, kPassosPendentes);
  for (;;) {
    Desfecho d = Tentativa(cliente, *endereco, tamanho, temporario, escrito, *escrita, progresso, ritmo).fazer();
    if (d.fim == Fim::completo) {
      escrita.reset();  // the steps handed over are on the device; the flush does the rest
      if (auto f = plataforma::descarregar(temporario.arquivo()); !f) return erro(nao_gravei(temporario, f.erro()));
      return feito;
    }
    if (d.fim == Fim::fatal || pausas_usadas >= ritmo.pausas.size()) return erro(std::move(d.texto));
    auto pausa = ritmo.pausas[pausas_usadas++];
    registrar("[atualizacao] " + d.texto + "; de novo em " +
              std::to_string(std::chrono::duration_cast<std::chrono::seconds>(pausa).count()) + " s, a partir de " +
              std::to_string(escrito) + " bytes");
    if (ritmo.esperar)
      ritmo.esperar(pausa);
    else
      std::this_thread::sleep_for(pausa);
  }
}

}  // namespace orvan::atualizacao

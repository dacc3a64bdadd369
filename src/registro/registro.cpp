/*
 * Formats log lines and appends them to launcher.log, moving a full file to launcher.1.log. A line
 * gets its time and process stamp, then is cleaned, then cut to length. Normal and panic writes
 * meet in gravar under trava_; the signal path repeats its steps with fixed buffers and no
 * allocation. Lines that arrive before a folder is set wait in memory until definir_pasta writes
 * them out.
 */
#include "registro/registro.hpp"

#include <algorithm>
#include <cstring>
#include <thread>

#include "base/utf8.hpp"
#include "plataforma/arquivos.hpp"
#include "plataforma/processos.hpp"
#include "plataforma/relogio.hpp"
#include "plataforma/sinais.hpp"

namespace orvan {

namespace {

// Days since 1970-01-01 to a proleptic Gregorian date.
void data_civil(int64_t dias, int64_t& ano, unsigned& mes, unsigned& dia) {
  // Moves day 0 to 1 March of year 0. With years starting in March the leap day comes last, which
  // keeps the month arithmetic regular.
  dias += 719468;
  const int64_t era = (dias >= 0 ? dias : dias - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(dias - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months count from March as 0, and five of them in a row span 153 days. For 1970-01-01 doy is
  // 306, so mp is 10, the day is 1 and the month is January.
  const unsigned mp = (5 * doy + 2) / 153;
  dia = doy - (153 * mp + 2) / 5 + 1;
  mes = mp < 10 ? mp + 3 : mp - 9;
  // January and February close the March-based year, so they belong to the next civil one.
  ano = static_cast<int64_t>(yoe) + era * 400 + (mes <= 2 ? 1 : 0);
}

// Decodes one UTF-8 sequence at s[i]; answers the code point and its length,
// or U+FFFD and 1 for a byte that does not start a valid sequence.
char32_t decodificar(std::string_view s, size_t i, size_t& tamanho) {
  const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  // Stays 1 until the whole sequence has proved valid, so after a failure the caller moves on by a
  // single byte.
  tamanho = 1;
  if (c < 0x80) return c;
  size_t n = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
  if (n == 0 || i + n > s.size()) return 0xFFFD;
  char32_t cp = c & (0x7F >> n);
  for (size_t k = 1; k < n; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0xFFFD;
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  // The smallest code point for each length, indexed by n. It rejects overlong forms: C0 80
  // decodes to 0, which is below 0x80.
  static constexpr char32_t minimo[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < minimo[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0xFFFD;
  tamanho = n;
  return cp;
}

}  // namespace

std::string limpar(std::string_view linha) {
  std::string saida;
  saida.reserve(linha.size());
  for (size_t i = 0; i < linha.size();) {
    size_t n;
    char32_t cp = decodificar(linha, i, n);
    // Line breaks are among the controls replaced here, so a message cannot spread over several
    // lines of the log.
    if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) cp = U' ';
    acrescentar_utf8(saida, cp);
    i += n;
  }
  return saida;
}

std::string cortar(std::string linha) {
  if (linha.size() <= kTetoDaLinha) return linha;
  // Leaves room for the three bytes of the ellipsis: 2045 + 3 = 2048.
  size_t corte = kTetoDaLinha - 3;
  // Back up over continuation bytes so no character is split.
  while (corte > 0 && (static_cast<unsigned char>(linha[corte]) & 0xC0) == 0x80) --corte;
  linha.resize(corte);
  linha += "\xE2\x80\xA6";
  return linha;
}

// The text is not NUL-terminated, so callers must use the returned length. A negative time counts
// as 1970-01-01 00:00:00. Even a twelve-digit year with a ten-digit pid needs 42 bytes, which fits
// the 48 of destino.
size_t formatar_selo(int64_t segundos_utc, uint32_t pid, char (&destino)[kTamanhoDoSelo]) {
  if (segundos_utc < 0) segundos_utc = 0;
  int64_t ano;
  unsigned mes, dia;
  data_civil(segundos_utc / 86400, ano, mes, dia);
  const int64_t s = segundos_utc % 86400;
  size_t n = 0;
  // Decimal digits of v, at least `largura` of them.
  auto numero = [&](uint64_t v, size_t largura) {
    char d[20];
    size_t k = 0;
    // Digits come out last first and are copied back in reverse; the do-while makes zero yield one
    // digit.
    do {
      d[k++] = static_cast<char>('0' + v % 10);
      v /= 10;
    } while (v > 0);
    while (k < largura) d[k++] = '0';
    while (k > 0) destino[n++] = d[--k];
  };
  auto letra = [&](char c) { destino[n++] = c; };
  numero(static_cast<uint64_t>(ano), 4);
  letra('-');
  numero(mes, 2);
  letra('-');
  numero(dia, 2);
  letra(' ');
  numero(static_cast<uint64_t>(s / 3600), 2);
  letra(':');
  numero(static_cast<uint64_t>(s / 60 % 60), 2);
  letra(':');
  numero(static_cast<uint64_t>(s % 60), 2);
  letra('Z');
  letra(' ');
  letra('[');
  numero(pid, 1);
  letra(']');
  letra(' ');
  return n;
}

std::string formatar_linha(int64_t segundos_utc, uint32_t pid, std::string_view mensagem) {
  char selo[kTamanhoDoSelo];
  std::string linha(selo, formatar_selo(segundos_utc, pid, selo));
  linha.append(mensagem);
  // Cleaning must come before cutting, because an invalid byte grows into a three-byte U+FFFD and
  // could push a line that was already cut past the limit.
  return cortar(limpar(linha));
}

void Registro::registrar(std::string_view mensagem) {
  std::string linha = formatar_linha(plataforma::segundos_utc(), plataforma::id_do_processo(), mensagem);
  // Done before taking the mutex, so the line reaches standard error even while another thread
  // holds the log.
  plataforma::escrever_no_stderr(linha + "\n");
  std::lock_guard trava(trava_);
  gravar(linha);
}

bool Registro::gravar_com_limite(const std::string& linha, std::chrono::milliseconds limite) {
  const auto fim = std::chrono::steady_clock::now() + limite;
  for (;;) {
    // The first try comes before the deadline is looked at, so even a zero limit gets one attempt.
    if (trava_.try_lock()) {
      gravar(linha);
      trava_.unlock();
      return true;
    }
    if (std::chrono::steady_clock::now() >= fim) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void Registro::definir_pasta(const fs::path& pasta) {
  std::lock_guard trava(trava_);
  pasta_ = pasta;
  // UTF-8, the form the handler's platform calls take (Windows paths are UTF-16).
  const auto u8 = pasta.u8string();
  const std::string_view texto(reinterpret_cast<const char*>(u8.data()), u8.size());
  // The path must leave room for its terminator, so at most 4095 bytes fit, and an embedded NUL
  // would silently shorten it. In either case the copy is left empty and the signal path writes no
  // file.
  const bool cabe = texto.size() < sizeof pasta_crua_ && texto.find('\0') == std::string::npos;
  std::memcpy(pasta_crua_, cabe ? texto.data() : "", cabe ? texto.size() : 0);
  pasta_crua_[cabe ? texto.size() : 0] = '\0';
  // pasta_ is already set, so gravar writes these lines, in the order they arrived, instead of
  // queueing them again.
  auto pendentes = std::move(pendentes_);
  pendentes_.clear();
  for (const auto& linha : pendentes) gravar(linha);
}

std::optional<fs::path> Registro::pasta() const {
  std::lock_guard trava(trava_);
  return pasta_;
}

void Registro::gravar(const std::string& linha) {
  if (!pasta_) {
    // Once 64 lines are waiting, newer ones are dropped and the oldest stay.
    if (pendentes_.size() < kMaxPendentes) pendentes_.push_back(linha);
    return;
  }
  const fs::path& pasta = *pasta_;
  std::error_code ec;
  // Repeated for each line, so a folder deleted while the program runs is made again.
  fs::create_directories(pasta, ec);
  // The error code's own category names it (errno values on Windows too).
  if (ec)
    return plataforma::escrever_no_stderr("[registro] nao gravei em " + pasta.string() + ": " + ec.message() + "\n");

  const fs::path atual = pasta / "launcher.log";
  // A failed look or rename is ignored: writing goes on into launcher.log and
  // the next line tries the rotation again.
  auto tamanho = fs::file_size(atual, ec);
  // The comparison leaves out the newline, so equality already rotates: 1048500 + 76 moves the
  // file away, while 1048500 + 75 plus the newline fills it to exactly 1048576.
  if (!ec && tamanho > 0 && tamanho + linha.size() >= kTetoDoArquivo) fs::rename(atual, pasta / "launcher.1.log", ec);

  if (auto r = plataforma::acrescentar(atual, linha + "\n"); !r) {
    plataforma::escrever_no_stderr("[registro] nao gravei em " + pasta.string() + ": " + r.erro() + "\n");
  }
}

bool Registro::gravar_no_sinal(const char* linha, size_t tamanho, std::chrono::milliseconds limite) {
  const auto fim = std::chrono::steady_clock::now() + limite;
  // pthread_mutex_trylock and unlock are not on POSIX's list, but glibc's are
  // an atomic exchange and a futex wake: no allocation and no waiting.
  for (;;) {
    if (trava_.try_lock()) {
      gravar_no_sinal(linha, tamanho);
      trava_.unlock();
      return true;
    }
    if (std::chrono::steady_clock::now() >= fim) return false;
    plataforma::pausar_no_sinal(std::chrono::milliseconds(5));
  }
}

void Registro::gravar_no_sinal(const char* linha, size_t tamanho) {
  const size_t n_pasta = std::strlen(pasta_crua_);
  // com_fim below holds kTetoDaLinha bytes and the newline, so a longer line must not get past
  // this point.
  if (n_pasta == 0 || tamanho > kTetoDaLinha) return;
  // The same steps as gravar, on fixed buffers.
  auto falhou = [&](int codigo) {
    char aviso[sizeof pasta_crua_ + 256];
    size_t n = 0;
    for (const char* parte : {"[registro] nao gravei em ", static_cast<const char*>(pasta_crua_), ": ",
                              plataforma::texto_do_erro_no_sinal(codigo), "\n"}) {
      // Cuts a part that no longer fits, so n never goes past the end of aviso.
      const size_t k = std::min(std::strlen(parte), sizeof aviso - n);
      std::memcpy(aviso + n, parte, k);
      n += k;
    }
    plataforma::escrever_no_stderr(std::string_view(aviso, n));
  };
  if (int e = plataforma::criar_pastas_no_sinal(pasta_crua_); e != 0) return falhou(e);
  char atual[sizeof pasta_crua_ + 32];
  char anterior[sizeof pasta_crua_ + 32];
  std::memcpy(atual, pasta_crua_, n_pasta);
  std::memcpy(anterior, pasta_crua_, n_pasta);
  // sizeof counts the terminator, so the copy also ends the path. The 32 spare bytes cover the
  // longer suffix, which needs 16.
  std::memcpy(atual + n_pasta, "/launcher.log", sizeof "/launcher.log");
  std::memcpy(anterior + n_pasta, "/launcher.1.log", sizeof "/launcher.1.log");
  const int64_t tamanho_atual = plataforma::tamanho_no_sinal(atual);
  if (tamanho_atual > 0 && static_cast<uint64_t>(tamanho_atual) + tamanho >= kTetoDoArquivo)
    plataforma::renomear_no_sinal(atual, anterior);
  char com_fim[kTetoDaLinha + 1];
  std::memcpy(com_fim, linha, tamanho);
  com_fim[tamanho] = '\n';
  if (int e = plataforma::acrescentar_no_sinal(atual, com_fim, tamanho + 1); e != 0) falhou(e);
}

Registro& registro_do_processo() {
  // Built on the first call; the language guarantees a single initialisation even when threads
  // race to it.
  static Registro r;
  return r;
}

}  // namespace orvan

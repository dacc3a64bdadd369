#include "registro/registro.hpp"

#include <cstdio>
#include <cstring>
#include <thread>

#include "plataforma/arquivos.hpp"
#include "plataforma/processos.hpp"
#include "plataforma/relogio.hpp"

namespace orvan {

namespace {

// Days since 1970-01-01 to a proleptic Gregorian date.
void data_civil(int64_t dias, int64_t& ano, unsigned& mes, unsigned& dia) {
  dias += 719468;
  const int64_t era = (dias >= 0 ? dias : dias - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(dias - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  dia = doy - (153 * mp + 2) / 5 + 1;
  mes = mp < 10 ? mp + 3 : mp - 9;
  ano = static_cast<int64_t>(yoe) + era * 400 + (mes <= 2 ? 1 : 0);
}

// Decodes one UTF-8 sequence at s[i]; answers the code point and its length,
// or U+FFFD and 1 for a byte that does not start a valid sequence.
char32_t decodificar(std::string_view s, size_t i, size_t& tamanho) {
  const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  tamanho = 1;
  if (c < 0x80) return c;
  size_t n = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
  if (n == 0 || i + n > s.size()) return 0xFFFD;
  char32_t cp = c & (0x7F >> n);
  for (size_t k = 1; k < n; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0xFFFD;
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  static constexpr char32_t minimo[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < minimo[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0xFFFD;
  tamanho = n;
  return cp;
}

void codificar(char32_t cp, std::string& saida) {
  if (cp < 0x80) {
    saida += static_cast<char>(cp);
  } else if (cp < 0x800) {
    saida += static_cast<char>(0xC0 | (cp >> 6));
    saida += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    saida += static_cast<char>(0xE0 | (cp >> 12));
    saida += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    saida += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    saida += static_cast<char>(0xF0 | (cp >> 18));
    saida += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    saida += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    saida += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

std::string limpar(std::string_view linha) {
  std::string saida;
  saida.reserve(linha.size());
  for (size_t i = 0; i < linha.size();) {
    size_t n;
    char32_t cp = decodificar(linha, i, n);
    if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) cp = U' ';
    codificar(cp, saida);
    i += n;
  }
  return saida;
}

std::string cortar(std::string linha) {
  if (linha.size() <= kTetoDaLinha) return linha;
  size_t corte = kTetoDaLinha - 3;
  // Back up over continuation bytes so no character is split.
  while (corte > 0 && (static_cast<unsigned char>(linha[corte]) & 0xC0) == 0x80) --corte;
  linha.resize(corte);
  linha += "\xE2\x80\xA6";
  return linha;
}

std::string formatar_linha(int64_t segundos_utc, uint32_t pid, std::string_view mensagem) {
  if (segundos_utc < 0) segundos_utc = 0;
  int64_t ano;
  unsigned mes, dia;
  data_civil(segundos_utc / 86400, ano, mes, dia);
  const int64_t s = segundos_utc % 86400;
  char selo[64];
  std::snprintf(selo, sizeof selo, "%04lld-%02u-%02u %02lld:%02lld:%02lldZ [%u] ", static_cast<long long>(ano), mes,
                dia, static_cast<long long>(s / 3600), static_cast<long long>(s / 60 % 60),
                static_cast<long long>(s % 60), pid);
  std::string linha(selo);
  linha.append(mensagem);
  return cortar(limpar(linha));
}

void Registro::registrar(std::string_view mensagem) {
  std::string linha = formatar_linha(plataforma::segundos_utc(), plataforma::id_do_processo(), mensagem);
  plataforma::escrever_no_stderr(linha + "\n");
  std::lock_guard trava(trava_);
  gravar(linha);
}

bool Registro::gravar_com_limite(const std::string& linha, std::chrono::milliseconds limite) {
  const auto fim = std::chrono::steady_clock::now() + limite;
  for (;;) {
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
    if (pendentes_.size() < kMaxPendentes) pendentes_.push_back(linha);
    return;
  }
  const fs::path& pasta = *pasta_;
  auto falhou = [&](int codigo) {
    plataforma::escrever_no_stderr("[registro] nao gravei em " + pasta.string() + ": " +
                                   plataforma::texto_do_erro_do_sistema(codigo) + "\n");
  };
  std::error_code ec;
  fs::create_directories(pasta, ec);
  if (ec) return falhou(ec.value());

  const fs::path atual = pasta / "launcher.log";
  // A failed look or rename is ignored: writing goes on into launcher.log and
  // the next line tries the rotation again.
  auto tamanho = fs::file_size(atual, ec);
  if (!ec && tamanho > 0 && tamanho + linha.size() >= kTetoDoArquivo) fs::rename(atual, pasta / "launcher.1.log", ec);

  if (auto r = plataforma::acrescentar(atual, linha + "\n"); !r) {
    plataforma::escrever_no_stderr("[registro] nao gravei em " + pasta.string() + ": " + r.erro() + "\n");
  }
}

Registro& registro_do_processo() {
  static Registro r;
  return r;
}

}  // namespace orvan

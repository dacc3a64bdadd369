/*
 * Keeps the byte counts of one object at a time and writes them to a stream, as a bar on a
 * terminal or as a start and an end line elsewhere. comecar resets the counts and opens the
 * object, atualizar moves them, and terminar closes it. linha can come at any point, and redraws
 * the bar if one is open.
 */
#include "progresso.hpp"

#include <cstdio>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace orvan::publicar {

bool saida_e_terminal() {
#ifdef _WIN32
  return _isatty(_fileno(stdout)) != 0;
#else
  return ::isatty(STDOUT_FILENO) == 1;
#endif
}

Progresso::Progresso(std::ostream& saida, bool terminal, std::function<Relogio::time_point()> agora)
    : saida_(saida), terminal_(terminal), agora_(std::move(agora)) {}

// Divides by 1024 up to TiB, with one decimal except for plain bytes: 1536 gives "1.5 KiB", 512
// gives "512 B".
std::string Progresso::bytes_legiveis(double b) {
  const char* unidades[] = {"B", "KiB", "MiB", "GiB", "TiB"};
  int u = 0;
  while (b >= 1024 && u < 4) {
    b /= 1024;
    ++u;
  }
  char s[32];
  std::snprintf(s, sizeof s, u == 0 ? "%.0f %s" : "%.1f %s", b, unidades[u]);
  return s;
}

// Rounds to the nearest second: 65 gives "1:05", 3725 gives "1:02:05". Negative values, which
// desenhar passes for an unknown time, and those above 99:59:59 give "--:--".
std::string Progresso::duracao(double segundos) {
  if (segundos < 0 || segundos > 359999) return "--:--";
  const auto s = static_cast<long>(segundos + 0.5);
  char t[32];
  if (s >= 3600)
    std::snprintf(t, sizeof t, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
  else
    std::snprintf(t, sizeof t, "%ld:%02ld", s / 60, s % 60);
  return t;
}

void Progresso::comecar(const std::string& nome, uint64_t total, uint64_t ja_feitos) {
  nome_ = nome;
  total_ = total;
  // The starting count is kept apart so that bytes sent in an earlier run do not inflate the
  // speed.
  inicio_feitos_ = feitos_ = ja_feitos;
  inicio_ = ultimo_desenho_ = agora_();
  aberto_ = true;
  if (terminal_)
    desenhar(true);
  else
    saida_ << "enviando " << nome_ << " (" << bytes_legiveis(static_cast<double>(total_))
           << (ja_feitos ? ", " + bytes_legiveis(static_cast<double>(ja_feitos)) + " ja no servidor" : std::string())
           << ")\n"
           << std::flush;
}

// Takes the object's running total, not an increment. Without a terminal it just stores it, so
// logs get no line per update.
void Progresso::atualizar(uint64_t feitos) {
  feitos_ = feitos;
  if (terminal_) desenhar(false);
}

void Progresso::desenhar(bool forcar) {
  const auto agora = agora_();
  // At most one unforced drawing per 100 ms, however often atualizar is called.
  if (!forcar && agora - ultimo_desenho_ < std::chrono::milliseconds(100)) return;
  ultimo_desenho_ = agora;
  const double segundos = std::chrono::duration<double>(agora - inicio_).count();
  const double velocidade = segundos > 0 ? static_cast<double>(feitos_ - inicio_feitos_) / segundos : 0;
  // An empty object counts as complete, which avoids dividing by zero.
  const double fracao = total_ ? static_cast<double>(feitos_) / static_cast<double>(total_) : 1;
  // Short enough for an 80-column terminal: a wrapped line could not be redrawn in place.
  constexpr int kLargura = 16;
  // Keeps the first 12 characters after the last slash, or of the whole name when there is none.
  const auto barra_final = nome_.rfind('/');
  const std::string curto = "exe " + nome_.substr(barra_final == std::string::npos ? 0 : barra_final + 1, 12);
  // Half done gives 8 marks, and the resize pads the bar to its 16 columns.
  const int cheios = static_cast<int>(fracao * kLargura);
  std::string barra(static_cast<size_t>(cheios), '#');
  barra.resize(kLargura, ' ');
  // Bytes left over the average speed: 100 MiB at 10 MiB/s is 10 seconds. With no speed yet, -1
  // shows as "--:--".
  const double restante =
      velocidade > 0 ? static_cast<double>(total_ - feitos_) / velocidade : (feitos_ >= total_ ? 0 : -1);
  // Returns to the first column and erases the line, so a shorter text leaves no remains of the
  // longer one.
  saida_ << "\r\x1b[K" << curto << " [" << barra << "] " << bytes_legiveis(static_cast<double>(feitos_)) << " / "
         << bytes_legiveis(static_cast<double>(total_)) << "  " << bytes_legiveis(velocidade) << "/s  "
         << duracao(restante) << std::flush;
}

void Progresso::terminar() {
  // A second call, or one without comecar, prints nothing.
  if (!aberto_) return;
  aberto_ = false;
  // Set to the total before the forced drawing, so the last bar is full even if the latest updates
  // were skipped.
  feitos_ = total_;
  const double segundos = std::chrono::duration<double>(agora_() - inicio_).count();
  if (terminal_) {
    desenhar(true);
    saida_ << "\n" << std::flush;
    return;
  }
  const double velocidade = segundos > 0 ? static_cast<double>(total_ - inicio_feitos_) / segundos : 0;
  saida_ << "enviado " << nome_ << " em " << duracao(segundos) << " (" << bytes_legiveis(velocidade) << "/s)\n"
         << std::flush;
}

void Progresso::linha(const std::string& texto) {
  // Erases the open bar so the text does not run into it; the bar is then drawn again on the line
  // below.
  if (terminal_ && aberto_) saida_ << "\r\x1b[K";
  saida_ << texto << "\n";
  if (terminal_ && aberto_) desenhar(true);
  saida_ << std::flush;
}

}  // namespace orvan::publicar

#pragma once
// A program checked and started through one open file: whatever was read
// through it is what runs, even if its path names another file meanwhile.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/resultado.hpp"
#include "plataforma/arquivos.hpp"

namespace orvan::plataforma {

namespace fs = std::filesystem;

// Opens a program file for reading, to be digested and then started.
// Windows shares it with readers only, so nobody writes, renames or deletes
// it while it is open. Linux has no such sharing mode: a rename or a delete
// cannot reach the open file, but a write in place by someone allowed to
// write it could (until the program runs, when the system refuses writes).
Resultado<Arquivo> abrir_programa(const fs::path& caminho);

// A started program: what to wait on and the write end of its standard
// input. Closing it neither waits for the program nor ends it.
class ProgramaIniciado {
 public:
  ProgramaIniciado(ProgramaIniciado&& outro) noexcept;
  ProgramaIniciado& operator=(ProgramaIniciado&& outro) noexcept;
  ProgramaIniciado(const ProgramaIniciado&) = delete;
  ProgramaIniciado& operator=(const ProgramaIniciado&) = delete;
  ~ProgramaIniciado();

  bool tem_entrada() const;
  // Writes all of `dados` to the program's standard input. A program that
  // has closed its end is an error here, never a signal to this process.
  Feito<> escrever_na_entrada(std::string_view dados);
  // The program then reads end of input.
  void fechar_entrada();

  // Waits without a limit until the program ends and answers its exit code:
  // the status it exited with, or -N when signal N ended it (a negative code
  // marks an abnormal end, as a crash status does on Windows). Call once.
  Resultado<int32_t> esperar();

  // The system's number for the process (for the log and for tests).
  uint32_t id() const;

 private:
  friend Resultado<ProgramaIniciado> iniciar_programa_aberto(Arquivo, const std::vector<std::string>&, const fs::path&);
  ProgramaIniciado(intptr_t processo, intptr_t entrada) : processo_(processo), entrada_(entrada) {}
  intptr_t processo_ = -1;  // pid here, a process HANDLE on Windows
  intptr_t entrada_ = -1;   // write end of the input pipe
};

// Starts the program held open in `programa` (opened by abrir_programa) with
// the arguments `argv` (argv[0] is the program's path: Windows starts it by
// that path while the open file keeps everyone else out; Linux starts the
// open file itself), this process's environment without the launcher's own
// variables (plataforma/ambiente.hpp), the working folder `pasta`,
// a new pipe as standard input and the null device as standard output and
// error; no other handle of this process reaches it. When the system refuses
// to run the file, that refusal is the error here.
Resultado<ProgramaIniciado> iniciar_programa_aberto(Arquivo programa, const std::vector<std::string>& argv,
                                                    const fs::path& pasta);

}  // namespace orvan::plataforma

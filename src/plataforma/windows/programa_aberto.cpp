#include "plataforma/programa_aberto.hpp"

#include <windows.h>

#include <utility>

#include "plataforma/windows/alca.hpp"
#include "plataforma/windows/falha_do_sistema.hpp"
#include "plataforma/windows/inicio_de_processo.hpp"
#include "plataforma/windows/texto_largo.hpp"

namespace orvan::plataforma {

namespace {

HANDLE alca(intptr_t valor) { return reinterpret_cast<HANDLE>(valor); }

void fechar_alca(intptr_t& valor) {
  if (valor != -1 && valor != 0) ::CloseHandle(alca(valor));
  valor = -1;
}

}  // namespace

Resultado<Arquivo> abrir_programa(const fs::path& caminho) {
  // Readers only: while this handle is open nobody can write, rename or
  // delete the file, so the file that was digested is the file that starts.
  HANDLE h =
      ::CreateFileW(caminho.wstring().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return erro(falha_do_sistema(caminho.string()));
  return reinterpret_cast<Arquivo>(h);
}

ProgramaIniciado::ProgramaIniciado(ProgramaIniciado&& outro) noexcept
    : processo_(std::exchange(outro.processo_, -1)), entrada_(std::exchange(outro.entrada_, -1)) {}

ProgramaIniciado& ProgramaIniciado::operator=(ProgramaIniciado&& outro) noexcept {
  if (this != &outro) {
    fechar_entrada();
    fechar_alca(processo_);
    processo_ = std::exchange(outro.processo_, -1);
    entrada_ = std::exchange(outro.entrada_, -1);
  }
  return *this;
}

// Closing the process handle neither waits for the program nor ends it.
ProgramaIniciado::~ProgramaIniciado() {
  fechar_entrada();
  fechar_alca(processo_);
}

bool ProgramaIniciado::tem_entrada() const { return entrada_ != -1; }

void ProgramaIniciado::fechar_entrada() { fechar_alca(entrada_); }

uint32_t ProgramaIniciado::id() const {
  return processo_ == -1 ? 0 : static_cast<uint32_t>(::GetProcessId(alca(processo_)));
}

Feito<> ProgramaIniciado::escrever_na_entrada(std::string_view dados) {
  if (entrada_ == -1) return erro("a entrada padrao ja esta fechada");
  while (!dados.empty()) {
    const DWORD pedaco = dados.size() > 65536 ? 65536 : static_cast<DWORD>(dados.size());
    DWORD escritos = 0;
    // A reader that is gone gives ERROR_NO_DATA or ERROR_BROKEN_PIPE here.
    if (!::WriteFile(alca(entrada_), dados.data(), pedaco, &escritos, nullptr))
      return erro(falha_do_sistema("WriteFile"));
    if (escritos == 0) return erro("WriteFile: nada foi escrito");  // would loop for ever
    dados.remove_prefix(escritos);
  }
  return feito;
}

Resultado<int32_t> ProgramaIniciado::esperar() {
  if (processo_ == -1) return erro("nenhum processo para esperar");
  if (::WaitForSingleObject(alca(processo_), INFINITE) != WAIT_OBJECT_0)
    return erro(falha_do_sistema("WaitForSingleObject"));
  DWORD codigo = 0;
  if (!::GetExitCodeProcess(alca(processo_), &codigo)) return erro(falha_do_sistema("GetExitCodeProcess"));
  fechar_alca(processo_);
  // Read as signed: a crash status (top bit set) is negative.
  return static_cast<int32_t>(codigo);
}

Resultado<ProgramaIniciado> iniciar_programa_aberto(Arquivo programa, const std::vector<std::string>& argv,
                                                    const fs::path& pasta) {
  (void)programa;  // held open by the caller: it keeps writers out until the process exists
  if (argv.empty()) return erro("nada para executar");

  SECURITY_ATTRIBUTES herdavel{sizeof herdavel, nullptr, TRUE};
  HANDLE leitura_bruta = nullptr, escrita_bruta = nullptr;
  if (!::CreatePipe(&leitura_bruta, &escrita_bruta, &herdavel, 0)) return erro(falha_do_sistema("CreatePipe"));
  Alca leitura(leitura_bruta), escrita(escrita_bruta);
  // Only the game's end of the pipe passes to it.
  if (!::SetHandleInformation(escrita.h, HANDLE_FLAG_INHERIT, 0)) return erro(falha_do_sistema("SetHandleInformation"));
  Alca nulo(
      ::CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &herdavel, OPEN_EXISTING, 0, nullptr));
  if (nulo.h == INVALID_HANDLE_VALUE) return erro(falha_do_sistema("NUL"));

  // Only the pipe's read end and the null device pass to the game.
  const std::wstring pasta_larga = pasta.wstring();
  auto pi = iniciar_processo({argv, false, leitura.h, nulo.h, nulo.h, 0, pasta_larga.c_str()});
  if (!pi) return erro(pi.erro());
  ::CloseHandle(pi->hThread);
  return ProgramaIniciado(reinterpret_cast<intptr_t>(pi->hProcess), reinterpret_cast<intptr_t>(escrita.soltar()));
}

}  // namespace orvan::plataforma

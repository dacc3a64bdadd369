#include "plataforma/sinais.hpp"

#include <windows.h>

#include <csignal>
#include <cwchar>

namespace orvan::plataforma {

namespace {
TratadorDeFalha g_tratador = nullptr;

int sinal_da_excecao(DWORD codigo) {
  switch (codigo) {
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
    case EXCEPTION_INT_OVERFLOW:
    case EXCEPTION_FLT_DIVIDE_BY_ZERO:
    case EXCEPTION_FLT_INVALID_OPERATION:
    case EXCEPTION_FLT_OVERFLOW:
    case EXCEPTION_FLT_UNDERFLOW:
    case EXCEPTION_FLT_INEXACT_RESULT:
    case EXCEPTION_FLT_DENORMAL_OPERAND:
    case EXCEPTION_FLT_STACK_CHECK:
      return SIGFPE;
    case EXCEPTION_ILLEGAL_INSTRUCTION:
    case EXCEPTION_PRIV_INSTRUCTION:
      return SIGILL;
    default:  // access violation, stack overflow, in-page error, misalignment...
      return SIGSEGV;
  }
}

// The last word on a structured exception nobody handled. Answering
// EXCEPTION_EXECUTE_HANDLER ends the process with the exception's code as its
// exit code, without the system's error report or a debugger.
LONG WINAPI filtro(EXCEPTION_POINTERS* e) {
  if (g_tratador) g_tratador(sinal_da_excecao(e->ExceptionRecord->ExceptionCode));
  return EXCEPTION_EXECUTE_HANDLER;
}

// UTF-8 to UTF-16 into a fixed buffer; false when it does not fit.
bool largo(const char* utf8, wchar_t (&destino)[MAX_PATH * 2]) {
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8, -1, destino, static_cast<int>(std::size(destino)));
  return n > 0;
}
}  // namespace

void instalar_tratador_de_falhas(TratadorDeFalha tratador) {
  g_tratador = tratador;
  // Room on this thread's stack for the filter after a stack overflow.
  ULONG garantia = 64 * 1024;
  ::SetThreadStackGuarantee(&garantia);
  ::SetUnhandledExceptionFilter(filtro);
  // abort() raises SIGABRT through the C runtime, not as an exception.
  std::signal(SIGABRT, tratador);
}

// The guarantee is the thread's own and ends with it: nothing to hold.
PilhaDoTratador::PilhaDoTratador() {
  ULONG garantia = 64 * 1024;
  ::SetThreadStackGuarantee(&garantia);
}

PilhaDoTratador::~PilhaDoTratador() = default;

void reenviar_com_acao_padrao(int sinal) {
  // A structured exception ends the process when the filter returns.
  if (sinal != SIGABRT) return;
  std::signal(SIGABRT, SIG_DFL);
  std::raise(SIGABRT);
}

int criar_pastas_no_sinal(const char* pasta) {
  wchar_t parcial[MAX_PATH * 2];
  if (!largo(pasta, parcial)) return ERROR_FILENAME_EXCED_RANGE;
  const size_t n = std::wcslen(parcial);
  if (n == 0) return ERROR_INVALID_NAME;
  // Each prefix ending before a separator, then the whole path; a prefix that
  // is a drive or a share cannot be created and need not be.
  for (size_t i = 1; i <= n; ++i) {
    if (i < n && parcial[i] != L'/' && parcial[i] != L'\\') continue;
    const wchar_t guardado = parcial[i];
    parcial[i] = L'\0';
    ::CreateDirectoryW(parcial, nullptr);
    parcial[i] = guardado;
  }
  const DWORD atributos = ::GetFileAttributesW(parcial);
  if (atributos == INVALID_FILE_ATTRIBUTES) return static_cast<int>(::GetLastError());
  return (atributos & FILE_ATTRIBUTE_DIRECTORY) ? 0 : ERROR_DIRECTORY;
}

int64_t tamanho_no_sinal(const char* arquivo) {
  wchar_t caminho[MAX_PATH * 2];
  WIN32_FILE_ATTRIBUTE_DATA dados;
  if (!largo(arquivo, caminho) || !::GetFileAttributesExW(caminho, GetFileExInfoStandard, &dados)) return -1;
  return (static_cast<int64_t>(dados.nFileSizeHigh) << 32) | dados.nFileSizeLow;
}

bool renomear_no_sinal(const char* de, const char* para) {
  wchar_t a[MAX_PATH * 2], b[MAX_PATH * 2];
  return largo(de, a) && largo(para, b) && ::MoveFileExW(a, b, MOVEFILE_REPLACE_EXISTING);
}

int acrescentar_no_sinal(const char* arquivo, const char* dados, size_t tamanho) {
  wchar_t caminho[MAX_PATH * 2];
  if (!largo(arquivo, caminho)) return ERROR_FILENAME_EXCED_RANGE;
  HANDLE h = ::CreateFileW(caminho, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return static_cast<int>(::GetLastError());
  DWORD n = 0;
  const BOOL ok = ::WriteFile(h, dados, static_cast<DWORD>(tamanho), &n, nullptr);
  const DWORD e = ::GetLastError();
  ::CloseHandle(h);
  if (!ok) return static_cast<int>(e);
  return n == tamanho ? 0 : ERROR_WRITE_FAULT;
}

const char* texto_do_erro_no_sinal(int codigo) {
  // The system's text into a buffer of this thread's own (no allocation of ours).
  thread_local char texto[512];
  wchar_t largo_[256];
  DWORD n = ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                             static_cast<DWORD>(codigo), 0, largo_, static_cast<DWORD>(std::size(largo_)), nullptr);
  while (n > 0 && (largo_[n - 1] == L'\n' || largo_[n - 1] == L'\r' || largo_[n - 1] == L'.')) --n;
  const int k =
      n ? ::WideCharToMultiByte(CP_UTF8, 0, largo_, static_cast<int>(n), texto, sizeof texto - 1, nullptr, nullptr) : 0;
  if (k <= 0) return "erro desconhecido";
  texto[k] = '\0';
  return texto;
}

void pausar_no_sinal(std::chrono::milliseconds pausa) { ::Sleep(static_cast<DWORD>(pausa.count())); }

}  // namespace orvan::plataforma

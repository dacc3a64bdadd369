// ProcessoFilho on Windows: CreateProcessW with three pipes; a thread per
// output reads into a buffer that `ler` hands to the line splitter on the
// test's own thread, as poll does on POSIX.
#include <windows.h>

#include <algorithm>
#include <condition_variable>
#include <cwctype>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "apoio/processo_filho.hpp"
#include "plataforma/windows/linha_de_comando.hpp"
#include "plataforma/windows/texto_largo.hpp"

namespace orvan::teste {

// State shared by the object and its two reader threads. Index 0 is the output and 1 the error
// stream, the same numbers as Fluxo; trava guards pendente and fechado, and chegou is signalled
// after either changes.
struct ProcessoFilho::Leitura {
  std::mutex trava;
  std::condition_variable chegou;
  std::string pendente[2];
  bool fechado[2] = {false, false};
};

namespace {

using plataforma::para_utf16;
using plataforma::para_utf8;

// Reads GetLastError itself, so throw it right after the failing call, before another API call can
// replace the code.
std::runtime_error falha(const std::string& onde) {
  return std::runtime_error(onde + ": " + plataforma::texto_do_erro_windows(::GetLastError()));
}

// Variable names compare without case on Windows.
struct SemCaixa {
  bool operator()(const std::wstring& a, const std::wstring& b) const {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](wchar_t x, wchar_t y) { return std::towupper(x) < std::towupper(y); });
  }
};

}  // namespace

std::string binario(const std::string& nome) { return std::string(ORVAN_BIN) + "/" + nome + ".exe"; }

ProcessoFilho::ProcessoFilho(const std::vector<std::string>& argv,
                             const std::map<std::string, std::optional<std::string>>& ambiente, BaseDoAmbiente base,
                             const std::optional<std::filesystem::path>& pasta_de_trabalho)
    : leitura_(std::make_shared<Leitura>()) {
  // With the caseless order, setting PATH over an inherited Path replaces its value instead of
  // adding a second variable; the key keeps the inherited spelling.
  std::map<std::wstring, std::wstring, SemCaixa> vars;
  if (base == BaseDoAmbiente::Herdada) {
    wchar_t* bloco = ::GetEnvironmentStringsW();
    for (const wchar_t* e = bloco; e && *e; e += std::wcslen(e) + 1) {
      std::wstring s(e);
      auto igual = s.find(L'=', 1);  // "=C:=C:\..." names start with '='
      if (igual != std::wstring::npos) vars[s.substr(0, igual)] = s.substr(igual + 1);
    }
    ::FreeEnvironmentStringsW(bloco);
  }
  for (const auto& [nome, valor] : ambiente) {
    if (valor)
      vars[para_utf16(nome)] = para_utf16(*valor);
    else
      vars.erase(para_utf16(nome));
  }
  // The block is a run of NAME=value strings, each closed by a zero, with one more zero at the
  // end: A=1, zero, B=2, zero, zero.
  std::wstring bloco;
  for (const auto& [nome, valor] : vars) bloco += nome + L"=" + valor + L'\0';
  bloco += L'\0';

  SECURITY_ATTRIBUTES herdavel{sizeof herdavel, nullptr, TRUE};
  HANDLE in[2], out[2], err[2];
  if (!::CreatePipe(&in[0], &in[1], &herdavel, 0) || !::CreatePipe(&out[0], &out[1], &herdavel, 0) ||
      !::CreatePipe(&err[0], &err[1], &herdavel, 0))
    throw falha("CreatePipe");
  // Our ends stay ours.
  for (HANDLE h : {in[1], out[0], err[0]}) ::SetHandleInformation(h, HANDLE_FLAG_INHERIT, 0);

  // Only these three handles are inherited. Another inheritable handle of the test process, such
  // as a pipe end made for another child, would otherwise leak in and keep that pipe from reaching
  // its end.
  HANDLE herdados[3] = {in[0], out[1], err[1]};
  // The first call just asks for the size and is expected to fail, so its result is not looked at.
  SIZE_T tamanho = 0;
  ::InitializeProcThreadAttributeList(nullptr, 1, 0, &tamanho);
  // Backs the attribute list, and herdados is referred to by pointer; both must stay in place
  // until CreateProcessW has run.
  std::string memoria(tamanho, '\0');
  auto* lista = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(memoria.data());
  if (!::InitializeProcThreadAttributeList(lista, 1, 0, &tamanho) ||
      !::UpdateProcThreadAttribute(lista, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, herdados, sizeof herdados, nullptr,
                                   nullptr))
    throw falha("atributos");
  STARTUPINFOEXW si{};
  // The size of the extended structure, which goes with EXTENDED_STARTUPINFO_PRESENT below.
  si.StartupInfo.cb = sizeof si;
  si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  si.StartupInfo.hStdInput = in[0];
  si.StartupInfo.hStdOutput = out[1];
  si.StartupInfo.hStdError = err[1];
  si.lpAttributeList = lista;
  // Kept in a variable of its own because CreateProcessW may write into the command line buffer.
  std::wstring linha = plataforma::linha_de_comando(argv);
  // Given as the application name, argv[0] is not searched for on PATH, so it must be a path with
  // its extension. argv must not be empty.
  std::wstring aplicacao = para_utf16(argv[0]);
  std::wstring pasta = pasta_de_trabalho ? pasta_de_trabalho->wstring() : std::wstring();
  PROCESS_INFORMATION pi{};
  const BOOL ok = ::CreateProcessW(aplicacao.c_str(), linha.data(), nullptr, nullptr, TRUE,
                                   CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT, bloco.data(),
                                   pasta_de_trabalho ? pasta.c_str() : nullptr, &si.StartupInfo, &pi);
  // Saved before the cleanup calls below, which may change the last error.
  const DWORD e = ::GetLastError();
  ::DeleteProcThreadAttributeList(lista);
  // The child's ends must be closed here: while this process held a write end, the reader threads
  // would never see the pipe close.
  for (HANDLE h : {in[0], out[1], err[1]}) ::CloseHandle(h);
  if (!ok) {
    for (HANDLE h : {in[1], out[0], err[0]}) ::CloseHandle(h);
    throw std::runtime_error(argv[0] + ": " + plataforma::texto_do_erro_windows(e));
  }
  ::CloseHandle(pi.hThread);
  processo_ = pi.hProcess;
  pid_ = static_cast<pid_t>(pi.dwProcessId);
  // Windows handles have 32 significant bits, so an int can hold one and the cast through intptr_t
  // gives it back.
  entrada_ = static_cast<int>(reinterpret_cast<intptr_t>(in[1]));
  // Not descriptors here, just marks: zero or more while the output is open, -1 once ler has seen
  // it close.
  saida_ = 1;
  erro_ = 2;
  // The threads own the read ends: a grandchild holding the write ends may
  // keep them blocked after this object is gone.
  for (int i : {0, 1}) {
    // The thread captures the handle, its own share of Leitura and the index, but not this, so it
    // can outlive the object. The lock is taken after the blocking read, which leaves ler free to
    // run meanwhile.
    std::thread([h = i == 0 ? out[0] : err[0], l = leitura_, i] {
      char buf[65536];
      for (;;) {
        DWORD n = 0;
        const BOOL ok = ::ReadFile(h, buf, sizeof buf, &n, nullptr);
        std::lock_guard t(l->trava);
        if (!ok || n == 0) {
          l->fechado[i] = true;
          l->chegou.notify_all();
          break;
        }
        l->pendente[i].append(buf, n);
        l->chegou.notify_all();
      }
      ::CloseHandle(h);
    }).detach();
  }
}

// matar needs the process handle, so that is closed last. The reader threads are detached and not
// waited for.
ProcessoFilho::~ProcessoFilho() {
  matar();
  fechar_entrada();
  if (processo_) ::CloseHandle(processo_);
}

void ProcessoFilho::enviar(const std::string& linha) {
  std::string s = linha + "\n";
  const char* p = s.data();
  size_t resta = s.size();
  // WriteFile may take part of the data. It blocks while the pipe is full and the child does not
  // read.
  while (resta > 0) {
    DWORD n = 0;
    if (!::WriteFile(reinterpret_cast<HANDLE>(static_cast<intptr_t>(entrada_)), p, static_cast<DWORD>(resta), &n,
                     nullptr))
      throw falha("escrita para o filho");
    p += n;
    resta -= n;
  }
}

void ProcessoFilho::fechar_entrada() {
  // The -1 makes a second call do nothing, so the destructor can follow a test that already closed
  // the input.
  if (entrada_ >= 0) ::CloseHandle(reinterpret_cast<HANDLE>(static_cast<intptr_t>(entrada_)));
  entrada_ = -1;
}

// Cuts whole lines out of what has arrived and keeps the rest for the next call. With "ab" left
// over and "c\r\nde" arriving, it stores "abc" and keeps "de". A CR that comes without its LF
// waits in the rest, so the pair is still recognised.
void ProcessoFilho::guardar(Fluxo fluxo, const char* dados, size_t n) {
  auto i = static_cast<size_t>(fluxo);
  resto_[i].append(dados, n);
  size_t inicio = 0, fim;
  while ((fim = resto_[i].find('\n', inicio)) != std::string::npos) {
    // A Windows program's text-mode output ends its lines in CR LF.
    const size_t tamanho = fim > inicio && resto_[i][fim - 1] == '\r' ? fim - inicio - 1 : fim - inicio;
    linhas_[i].push_back(resto_[i].substr(inicio, tamanho));
    inicio = fim + 1;
  }
  resto_[i].erase(0, inicio);
}

bool ProcessoFilho::ler(std::chrono::steady_clock::time_point ate) {
  if (saida_ < 0 && erro_ < 0) return false;
  std::string chegado[2];
  bool fechou[2];
  {
    std::unique_lock t(leitura_->trava);
    // A closure counts only until it has been noted in saida_ or erro_; otherwise one closed
    // output would end every wait at once while the other is still open.
    auto algo = [&] {
      return !leitura_->pendente[0].empty() || !leitura_->pendente[1].empty() ||
             (saida_ >= 0 && leitura_->fechado[0]) || (erro_ >= 0 && leitura_->fechado[1]);
    };
    if (!leitura_->chegou.wait_until(t, ate, algo)) return false;
    // Text and closed mark are taken under the same lock, so an output marked closed has no text
    // left behind.
    for (int i : {0, 1}) {
      chegado[i].swap(leitura_->pendente[i]);
      fechou[i] = leitura_->fechado[i];
    }
  }
  if (!chegado[0].empty()) guardar(Fluxo::Saida, chegado[0].data(), chegado[0].size());
  if (!chegado[1].empty()) guardar(Fluxo::Erro, chegado[1].data(), chegado[1].size());
  if (fechou[0]) saida_ = -1;
  if (fechou[1]) erro_ = -1;
  return true;
}

const std::vector<std::string>& ProcessoFilho::linhas(Fluxo fluxo) const { return linhas_[static_cast<size_t>(fluxo)]; }

// Finished lines come back with a plain LF, since guardar drops the CR before it.
std::string ProcessoFilho::texto(Fluxo fluxo) const {
  std::string t;
  for (const auto& l : linhas(fluxo)) t += l + "\n";
  return t + resto_[static_cast<size_t>(fluxo)];
}

std::optional<size_t> ProcessoFilho::esperar(Fluxo fluxo, const std::function<bool(const std::string&)>& criterio,
                                             size_t desde, std::chrono::milliseconds prazo) {
  const auto ate = std::chrono::steady_clock::now() + prazo;
  const auto& ls = linhas_[static_cast<size_t>(fluxo)];
  // Kept across reads, so each line is tested once; ls refers to the vector that ler fills.
  size_t i = desde;
  for (;;) {
    for (; i < ls.size(); ++i)
      if (criterio(ls[i])) return i;
    if (!ler(ate)) {
      for (; i < ls.size(); ++i)
        if (criterio(ls[i])) return i;
      if (std::chrono::steady_clock::now() >= ate || (saida_ < 0 && erro_ < 0)) return std::nullopt;
    }
  }
}

std::optional<size_t> ProcessoFilho::esperar_contendo(Fluxo fluxo, const std::string& trecho, size_t desde,
                                                      std::chrono::milliseconds prazo) {
  return esperar(
      fluxo, [&](const std::string& l) { return l.find(trecho) != std::string::npos; }, desde, prazo);
}

std::optional<int> ProcessoFilho::esperar_fim(std::chrono::milliseconds prazo) {
  if (status_) return status_;
  const auto ate = std::chrono::steady_clock::now() + prazo;
  while ((saida_ >= 0 || erro_ >= 0) && std::chrono::steady_clock::now() < ate) ler(ate);
  // Both steps share one deadline: the process wait gets only the time left, and even with none
  // left it looks at the process once.
  if (saida_ >= 0 || erro_ >= 0) return std::nullopt;
  return esperar_o_processo(
      std::chrono::duration_cast<std::chrono::milliseconds>(ate - std::chrono::steady_clock::now()));
}

std::optional<int> ProcessoFilho::esperar_o_processo(std::chrono::milliseconds prazo) {
  if (status_) return status_;
  const auto ate = std::chrono::steady_clock::now() + prazo;
  for (;;) {
    if (::WaitForSingleObject(processo_, 0) == WAIT_OBJECT_0) {
      DWORD codigo = 0;
      ::GetExitCodeProcess(processo_, &codigo);
      status_ = static_cast<int>(codigo);
      return status_;
    }
    const auto agora = std::chrono::steady_clock::now();
    if (agora >= ate) return std::nullopt;
    // Keep draining the outputs; look at the process again within 10 ms.
    const auto passo = std::min(ate, agora + std::chrono::milliseconds(10));
    // With both outputs closed ler returns at once, so this wait keeps the loop from spinning; it
    // ends early if the process does.
    if (!ler(passo))
      ::WaitForSingleObject(
          processo_,
          static_cast<DWORD>(std::chrono::ceil<std::chrono::milliseconds>(std::max(passo - agora, {})).count()));
  }
}

void ProcessoFilho::matar() {
  // A known status makes this a no-op. If the child had already ended by itself, the code read
  // below is its own and not the 1 given here.
  if (status_ || !processo_) return;
  ::TerminateProcess(processo_, 1);
  ::WaitForSingleObject(processo_, INFINITE);
  DWORD codigo = 0;
  ::GetExitCodeProcess(processo_, &codigo);
  status_ = static_cast<int>(codigo);
}

}  // namespace orvan::teste

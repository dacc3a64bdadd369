/*
 * Starts a process that inherits only the three standard handles it is given. The handles go into
 * an attribute list, which is passed to CreateProcessW with the command line built from argv and
 * freed whether or not the start succeeds. argv must not be empty, since its first item names the
 * program.
 */
#include "plataforma/windows/inicio_de_processo.hpp"

#include <algorithm>

#include "plataforma/windows/falha_do_sistema.hpp"
#include "plataforma/windows/linha_de_comando.hpp"
#include "plataforma/windows/texto_largo.hpp"

namespace orvan::plataforma {

Resultado<PROCESS_INFORMATION> iniciar_processo(const InicioDeProcesso& inicio) {
  std::wstring linha = linha_de_comando(inicio.argv);
  std::wstring aplicacao = para_utf16(inicio.argv[0]);
  // The list takes each handle once.
  std::vector<HANDLE> herdados;
  for (HANDLE h : {inicio.entrada, inicio.saida, inicio.erros})
    if (std::find(herdados.begin(), herdados.end(), h) == herdados.end()) herdados.push_back(h);
  SIZE_T tamanho = 0;
  ::InitializeProcThreadAttributeList(nullptr, 1, 0, &tamanho);
  // The call above only asks for the size and is expected to fail; this buffer then holds the
  // list.
  std::string memoria(tamanho, '\0');
  auto* lista = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(memoria.data());
  if (!::InitializeProcThreadAttributeList(lista, 1, 0, &tamanho)) return erro(falha_do_sistema("atributos"));
  // The list keeps a pointer to `herdados`, which must stay alive and unchanged until
  // CreateProcessW returns.
  if (!::UpdateProcThreadAttribute(lista, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, herdados.data(),
                                   herdados.size() * sizeof(HANDLE), nullptr, nullptr)) {
    ::DeleteProcThreadAttributeList(lista);
    return erro(falha_do_sistema("atributos"));
  }
  STARTUPINFOEXW si{};
  si.StartupInfo.cb = sizeof si;
  si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  si.StartupInfo.hStdInput = inicio.entrada;
  si.StartupInfo.hStdOutput = inicio.saida;
  si.StartupInfo.hStdError = inicio.erros;
  si.lpAttributeList = lista;
  PROCESS_INFORMATION pi{};
  // Without an application name Windows searches for the command line's first word. The line is
  // passed writable because CreateProcessW may modify it.
  const BOOL ok = ::CreateProcessW(inicio.procurar ? nullptr : aplicacao.c_str(), linha.data(), nullptr, nullptr, TRUE,
                                   inicio.flags | CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT, nullptr,
                                   inicio.pasta, &si.StartupInfo, &pi);
  const DWORD e = ::GetLastError();
  ::DeleteProcThreadAttributeList(lista);
  if (!ok) return erro(inicio.argv[0] + ": " + texto_do_erro_windows(e));
  // The caller must close both handles in `pi`, process and thread.
  return pi;
}

}  // namespace orvan::plataforma

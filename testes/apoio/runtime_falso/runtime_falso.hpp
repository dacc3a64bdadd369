#pragma once
// The stand-in WebView2 runtime (see LEIAME.md): what its parts share. Every
// object lives on the thread that asked for the environment (the shell's
// window thread); work is posted there, never run inside the shell's call.
#include <windows.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "casco_webview2/webview2.hpp"

namespace orvan::teste::runtime_falso {

namespace wv2 = orvan::casco_webview2::wv2;

// One line of a page's script: an action and the rest of the line.
struct Passo {
  std::string acao;
  std::string resto;
};

// A creation that fails on demand: `vezes` attempts (0: every one) finish
// with `resultado`, asynchronously.
struct Falha {
  HRESULT resultado = S_OK;
  int vezes = 0;
  bool ativa = false;
};

// The control file the test writes (ORVAN_RUNTIME_FALSO names it).
struct Controle {
  std::string registro;  // where every record line goes
  std::string versao = "131.0.2903.99";
  Falha ambiente, controlador;
  std::map<std::string, std::vector<Passo>> paginas;  // "splash", "main"
};
const Controle& controle();

// Appends one JSON line to the record.
void registrar(Json linha);
// Runs `f` later on the window thread.
void postar(std::function<void()> f);
// "0x8007139f".
std::string hexa(HRESULT h);
std::string utf8(LPCWSTR texto);
std::wstring largo(const std::string& texto);
LPWSTR copia_do_com(const std::string& texto);  // CoTaskMemAlloc'd, for the shell to free

// Counts attempts across the runtime's life in this process (kept in the
// process environment, so a reload of this DLL does not reset it); answers
// the attempt's number, from 1.
int contar(const char* nome);

// Starts an environment's creation for `entrada` (the export's name): the
// handler is called later, with an environment or with the injected failure.
HRESULT criar_ambiente(const char* entrada, LPCWSTR pasta_de_dados, wv2::ICriacaoDoAmbiente* ao_criar);

}  // namespace orvan::teste::runtime_falso

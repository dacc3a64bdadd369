#!/bin/sh
# The vault over Windows Credential Manager (under Wine), across processes:
# one run keeps the session, the next reads it back, a third deletes it.
#   sh gerenciador_de_credenciais.sh scripts/wine-de-teste.sh path/to/orvan-cofre-teste.exe
set -u
wine=$1
ferramenta=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
falhou() {
  echo "FALHOU: $*" >&2
  exit 1
}

valor='valor-de-teste-5c21e8'
passo() { # passo NAME ARGS...: runs the tool, keeping its output per step
  nome=$1
  shift
  timeout 60 "$wine" "$ferramenta" "$@" 2>"$tmp/$nome.err" >"$tmp/$nome.out"
  codigo=$?
  if grep -qF "$valor" "$tmp/$nome.err"; then falhou "$nome: o valor da sessao apareceu no stderr"; fi
  [ $codigo -eq 0 ] || falhou "$nome: saida $codigo, $(cat "$tmp/$nome.out") $(cat "$tmp/$nome.err")"
}

passo apagar-antes apagar
passo ler-vazio ler
passo gravar gravar "$valor"
# Another process, as the next launcher run: only the store holds the value.
passo ler-gravado ler "$valor"
passo apagar apagar
passo ler-apagado ler
passo apagar-de-novo apagar
echo "ok"

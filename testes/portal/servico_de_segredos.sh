#!/bin/sh
# The vault over the real Secret Service, across processes: one launcher run
# keeps the session, the next reads it back, a third deletes it. Runs beside
# a private keyring (ferramentas/comum/chaveiro_privado.sh); every step is bounded.
#   dbus-run-session --config-file=sessao_sem_ativacao.conf -- \
#     sh chaveiro_privado.sh sh servico_de_segredos.sh path/to/orvan-cofre-teste
set -u
ferramenta=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
falhou() {
  echo "FALHOU: $*" >&2
  exit 1
}

valor='valor-de-teste-7f3a9c'
passo() { # passo NAME ARGS...: runs the tool, keeping its output per step
  nome=$1
  shift
  timeout 30 "$ferramenta" "$@" 2>"$tmp/$nome.err" >"$tmp/$nome.out"
  codigo=$?
  if grep -qF "$valor" "$tmp/$nome.err"; then falhou "$nome: o valor da sessao apareceu no stderr"; fi
  [ $codigo -eq 0 ] || falhou "$nome: saida $codigo, $(cat "$tmp/$nome.out") $(cat "$tmp/$nome.err")"
}

passo ler-vazio ler
passo gravar gravar "$valor"
# Another process, as the next launcher run: only the store holds the value.
passo ler-gravado ler "$valor"
# The item really sits in the Secret Service under the service and user.
lido=$(timeout 15 secret-tool lookup service com.orvan.launcher username sessao-portal) ||
  falhou "secret-tool nao achou a entrada"
[ "$lido" = "$valor" ] || falhou "secret-tool leu outro segredo"
passo apagar apagar
passo ler-apagado ler
passo apagar-de-novo apagar

# With no Secret Service to reach the vault reads as signed out and says so.
(
  export DBUS_SESSION_BUS_ADDRESS="unix:path=$tmp/nenhum-barramento"
  passo sem-servico ler
) || exit 1
grep -q '\[cofre\] indisponivel: ' "$tmp/sem-servico.err" ||
  falhou "sem-servico: faltou a linha: $(cat "$tmp/sem-servico.err")"

echo "ok"

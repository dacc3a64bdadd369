#!/bin/sh
# The vault over a real Secret Service whose keyring is locked: the session
# kept before the lock must read as "store unavailable" (with its line), a
# delete must not claim success while the entry stays behind the lock, and
# nothing may ask the keyring to unlock (no Unlock call, no prompt).
# Runs beside a private keyring (ferramentas/comum/chaveiro_privado.sh):
#   dbus-run-session --config-file=sessao_sem_ativacao.conf -- \
#     sh chaveiro_privado.sh sh chaveiro_trancado.sh path/to/orvan-cofre-teste
set -u
ferramenta=$1
tmp=$(mktemp -d)
monitor=
fim() {
  if [ -n "$monitor" ]; then kill "$monitor" 2>/dev/null; fi
  rm -rf "$tmp"
}
trap fim EXIT
falhou() {
  echo "FALHOU: $*" >&2
  exit 1
}

valor='valor-de-teste-51c0e2'
passo() { # passo NAME EXPECTED_EXIT ARGS...: runs the tool, keeping its output per step
  nome=$1
  esperado=$2
  shift 2
  timeout 30 "$ferramenta" "$@" 2>"$tmp/$nome.err" >"$tmp/$nome.out"
  codigo=$?
  if grep -qF "$valor" "$tmp/$nome.err"; then falhou "$nome: o valor da sessao apareceu no stderr"; fi
  [ $codigo -eq "$esperado" ] || falhou "$nome: saida $codigo, $(cat "$tmp/$nome.out") $(cat "$tmp/$nome.err")"
}
linha() { # linha NAME TEXT: the step wrote that log line
  grep -qF "$2" "$tmp/$1.err" || falhou "$1: faltou a linha '$2': $(cat "$tmp/$1.err")"
}
segredos() { # segredos METHOD ARGS...: one call to the Secret Service, bounded
  metodo=$1
  shift
  timeout 15 gdbus call --session --dest org.freedesktop.secrets --object-path /org/freedesktop/secrets \
    --method "org.freedesktop.Secret.Service.$metodo" "$@"
}

passo gravar 0 gravar "$valor"
colecao=$(segredos ReadAlias default | sed -n "s/^(objectpath '\([^']*\)',)\$/\1/p")
if [ -z "$colecao" ] || [ "$colecao" = / ]; then falhou "sem colecao padrao"; fi
segredos Lock "['$colecao']" >/dev/null || falhou "o chaveiro nao trancou"

# Every unlock request and every prompt on the bus from here on, plus the
# ReadAlias calls this script uses as markers. The file exists before the
# monitor starts, so counting markers never reads a file not yet created.
: >"$tmp/monitor.txt"
timeout 120 dbus-monitor --session "type='method_call',interface='org.freedesktop.Secret.Service',member='Unlock'" \
  "type='method_call',interface='org.freedesktop.Secret.Prompt'" \
  "type='method_call',interface='org.freedesktop.Secret.Service',member='ReadAlias'" >"$tmp/monitor.txt" 2>&1 &
monitor=$!
marcas() { grep -c 'member=ReadAlias' "$tmp/monitor.txt" 2>/dev/null; }
marcar() { # a marker call; returns once the monitor has printed it (so also all before it)
  antes=$(marcas)
  i=0
  while :; do
    segredos ReadAlias default >/dev/null
    [ "$(marcas)" -gt "$antes" ] && return 0
    i=$((i + 1))
    [ $i -le 50 ] || falhou "dbus-monitor nao viu a marca: $(cat "$tmp/monitor.txt")"
    sleep 0.1
  done
}
marcar

# Locked: not signed out, but a store that cannot be read now.
passo ler-trancado 0 ler
linha ler-trancado '[cofre] indisponivel: '
# A delete that cannot reach the entry fails and says so.
passo apagar-trancado 1 apagar
grep -qx Falhou "$tmp/apagar-trancado.out" || falhou "apagar-trancado: $(cat "$tmp/apagar-trancado.out")"
linha apagar-trancado '[cofre] falha ao apagar: '
# A write fails as an unavailable store.
passo gravar-trancado 1 gravar outro-valor
linha gravar-trancado '[cofre] falha ao guardar: indisponivel: '

# The entry is still there, behind the lock: the delete did not lie.
segredos SearchItems "{'service': 'com.orvan.launcher', 'username': 'sessao-portal'}" >"$tmp/busca.txt" ||
  falhou "busca: $(cat "$tmp/busca.txt")"
grep -q "^(@ao \[\], \[objectpath '$colecao/" "$tmp/busca.txt" || falhou "a entrada sumiu: $(cat "$tmp/busca.txt")"

# No step asked to unlock or prompted: once the monitor has printed a marker
# sent after the steps, it has printed every call made before it.
marcar
if grep -q 'member=Unlock\|interface=org.freedesktop.Secret.Prompt' "$tmp/monitor.txt"; then
  falhou "o cofre pediu para destrancar: $(grep 'member=' "$tmp/monitor.txt")"
fi

echo "ok"

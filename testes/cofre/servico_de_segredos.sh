#!/bin/sh
# The vault over the real Secret Service, across processes: one launcher run
# keeps the session, the next reads it back, a third deletes it. Runs inside
# its own dbus-run-session; gnome-keyring keeps its files in a temporary home,
# so the user's own keyring is never reached. Every wait is bounded.
# Usage: dbus-run-session -- sh servico_de_segredos.sh path/to/orvan-cofre-teste
set -u
ferramenta=$1
tmp=$(mktemp -d)
chaveiro=
fim() {
  if [ -n "$chaveiro" ]; then kill "$chaveiro" 2>/dev/null; fi
  rm -rf "$tmp"
}
trap fim EXIT
falhou() {
  echo "FALHOU: $*" >&2
  exit 1
}

export HOME="$tmp" XDG_DATA_HOME="$tmp/data" XDG_CONFIG_HOME="$tmp/config" XDG_CACHE_HOME="$tmp/cache"
export XDG_RUNTIME_DIR="$tmp/run"
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset DISPLAY WAYLAND_DISPLAY

# A fresh login keyring, created and unlocked with a known password.
printf 'senha-de-teste' | gnome-keyring-daemon --foreground --unlock --components=secrets >"$tmp/chaveiro.txt" 2>&1 &
chaveiro=$!
timeout 15 gdbus wait --session --timeout 10 org.freedesktop.secrets || falhou "o chaveiro nao subiu: $(cat "$tmp/chaveiro.txt")"

valor='valor-de-teste-7f3a9c'
passo() {  # passo NAME ARGS...: runs the tool (bounded), stderr kept per step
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

# With no Secret Service on the bus the vault reads as signed out and says so.
(
  export DBUS_SESSION_BUS_ADDRESS="unix:path=$tmp/nenhum-barramento"
  passo sem-servico ler
) || exit 1
grep -q '\[cofre\] indisponivel: ' "$tmp/sem-servico.err" || falhou "sem-servico: faltou a linha: $(cat "$tmp/sem-servico.err")"

echo "ok"

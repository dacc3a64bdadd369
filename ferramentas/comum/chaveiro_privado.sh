#!/bin/sh
# Runs a command beside a private Secret Service: gnome-keyring with a fresh
# login keyring (known password, unlocked) whose files live in a temporary
# folder, so the user's own keyring is never reached. Run it inside its own
# D-Bus session that activates nothing (otherwise a client call made before
# the keyring is up would start one over the real home folder); the command
# keeps its environment.
#   dbus-run-session --config-file=sessao_sem_ativacao.conf -- sh chaveiro_privado.sh PROGRAM [ARGS...]
# Exit code: the command's, or 125 when the keyring did not come up.
set -u
tmp=$(mktemp -d)
chaveiro=
fim() {
  if [ -n "$chaveiro" ]; then kill "$chaveiro" 2>/dev/null; fi
  rm -rf "$tmp"
}
trap fim EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

mkdir -p "$tmp/data" "$tmp/config" "$tmp/cache" "$tmp/run"
chmod 700 "$tmp/run"
printf 'senha-de-teste' | env -u DISPLAY -u WAYLAND_DISPLAY HOME="$tmp" XDG_DATA_HOME="$tmp/data" \
  XDG_CONFIG_HOME="$tmp/config" XDG_CACHE_HOME="$tmp/cache" XDG_RUNTIME_DIR="$tmp/run" \
  gnome-keyring-daemon --foreground --unlock --components=secrets >"$tmp/chaveiro.txt" 2>&1 &
chaveiro=$!
if ! timeout 15 gdbus wait --session --timeout 10 org.freedesktop.secrets; then
  echo "chaveiro_privado: o chaveiro nao subiu: $(cat "$tmp/chaveiro.txt")" >&2
  exit 125
fi

"$@"

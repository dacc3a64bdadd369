#!/bin/sh
# A private Secret Service for one test: gnome-keyring with its home in the
# given temporary folder (the user's own keyring is never reached), on the
# D-Bus session this script runs in. Prints "pronto <bus address>" once the
# service answers, then keeps it up until standard input closes.
# Usage: dbus-run-session -- sh chaveiro.sh TEMP_FOLDER
set -u
tmp=$1
export HOME="$tmp/casa" XDG_DATA_HOME="$tmp/casa/dados" XDG_CONFIG_HOME="$tmp/casa/config"
export XDG_CACHE_HOME="$tmp/casa/cache" XDG_RUNTIME_DIR="$tmp/casa/run"
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset DISPLAY WAYLAND_DISPLAY

# A fresh login keyring, created and unlocked with a throw-away password.
printf 'chaveiro-de-teste' | gnome-keyring-daemon --foreground --unlock --components=secrets \
  >"$tmp/chaveiro.txt" 2>&1 &
chaveiro=$!
trap 'kill "$chaveiro" 2>/dev/null' EXIT
if ! timeout 15 gdbus wait --session --timeout 10 org.freedesktop.secrets >/dev/null 2>&1; then
  echo "falhou: $(cat "$tmp/chaveiro.txt")"
  exit 1
fi
echo "pronto $DBUS_SESSION_BUS_ADDRESS"
cat >/dev/null

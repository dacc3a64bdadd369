#!/usr/bin/env bash
# Runs the Windows test programs of build-windows (or $1) under Wine, in a
# private prefix inside that folder, on a private Xvfb display: Wine makes
# top-level windows (the launcher's, its message box) only with a display.
set -euo pipefail
RAIZ=$(cd "$(dirname "$0")/.." && pwd)
PASTA=$(realpath -m "${1:-$RAIZ/build-windows}")
export ORVAN_WINEPREFIX="$PASTA/wine"
export WINEPREFIX="$ORVAN_WINEPREFIX" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY

if [[ ! -f "$WINEPREFIX/.orvan-pronto" ]]; then
  mkdir -p "$WINEPREFIX"
  wineboot -i >/dev/null 2>&1
  # A crashing program must end with its exception code, not wait on a dialog.
  wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
  wineserver -w
  touch "$WINEPREFIX/.orvan-pronto"
fi

# The display, numbered by Xvfb itself (written to a FIFO once it listens),
# so no other display is touched.
RASCUNHO=$(mktemp -d)
mkfifo "$RASCUNHO/tela"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$RASCUNHO/tela" >/dev/null 2>&1 &
XVFB=$!
# One wine server for the whole run instead of one per program.
wineserver -p
trap 'wineserver -k >/dev/null 2>&1 || true; kill $XVFB 2>/dev/null || true; rm -rf "$RASCUNHO"' EXIT
if ! read -r -t 30 TELA <"$RASCUNHO/tela"; then
  echo "testes-windows: o Xvfb nao deu o numero da tela" >&2
  exit 1
fi
export DISPLAY=":$TELA"
# Wine's own services (services.exe, rpcss, ...) start with the first program
# and inherit its standard streams: started here, they hold /dev/null instead
# of a test's output pipe, which ctest would wait on until the server ends.
wine cmd /c exit </dev/null >/dev/null 2>&1
cd "$PASTA"
ctest --output-on-failure -j "${JOBS:-$(nproc)}" "${@:2}"

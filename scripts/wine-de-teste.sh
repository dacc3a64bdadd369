#!/usr/bin/env bash
# Runs a Windows program under Wine in the tests' own prefix
# (build-windows/wine, or $ORVAN_WINEPREFIX), never the user's ~/.wine.
# scripts/testes-windows.sh prepares the prefix; ctest calls this for each
# Windows test program (CMAKE_CROSSCOMPILING_EMULATOR).
set -euo pipefail
RAIZ=$(cd "$(dirname "$0")/.." && pwd)
export WINEPREFIX=${ORVAN_WINEPREFIX:-$RAIZ/build-windows/wine}
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko installer prompts: nothing here needs .NET or MSHTML.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
exec wine "$@"

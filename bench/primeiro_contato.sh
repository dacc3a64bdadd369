#!/bin/bash
# First contact: a fresh clone's `make run` without a display, timed from the
# start to the tour's sign-in screen ("passeio: ... 1-entrar ok").
#   bench/primeiro_contato.sh [--sem-ccache] [--pasta DIR] [REPOSITORY [BRANCH]]
# REPOSITORY defaults to this clone, BRANCH to its current one. The clone goes
# to DIR (default: a new temporary folder, removed at the end unless
# --pasta is given). The shared caches (~/.cache/orvan, ccache, npm) are used
# as they are; --sem-ccache runs the build with CCACHE_DISABLE=1. Each line
# of make run is printed with the seconds since the start; at the end, the
# time of each phase, the time to the sign-in screen and the load average.
set -eu
fonte=$(cd "$(dirname "$0")/.." && pwd)
sem_ccache=0
pasta=
while [ $# -gt 0 ]; do
  case "$1" in
    --sem-ccache) sem_ccache=1; shift ;;
    --pasta) pasta=$2; shift 2 ;;
    *) break ;;
  esac
done
repositorio=${1:-$fonte}
ramo=${2:-$(git -C "$fonte" rev-parse --abbrev-ref HEAD)}
apagar=0
if [ -z "$pasta" ]; then
  pasta=$(mktemp -d /tmp/primeiro-contato.XXXXXX)
  apagar=1
fi
clone="$pasta/clone"
rm -rf "$clone"
git clone -q --branch "$ramo" "$repositorio" "$clone"

registro="$pasta/make-run.txt"
carga_antes=$(cut -d' ' -f1-3 /proc/loadavg)
inicio=${EPOCHREALTIME/./}
# Without a display: the tour under Xvfb. CCACHE_* as in every shell that builds here.
(
  unset DISPLAY WAYLAND_DISPLAY
  export CCACHE_BASEDIR=/work CCACHE_NOHASHDIR=1
  if [ $sem_ccache = 1 ]; then export CCACHE_DISABLE=1; fi
  cd "$clone" && make run 2>&1
) | while IFS= read -r linha; do
  agora=${EPOCHREALTIME/./}
  printf '%6.1f %s\n' "$(((agora - inicio) / 100000))e-1" "$linha"
done | tee "$registro"
carga_depois=$(cut -d' ' -f1-3 /proc/loadavg)

# The phases: the first line of each.
primeira() { grep -m1 -E "$1" "$registro" | cut -c1-6 | tr -d ' '; }
echo "---"
echo "npm ci:               $(primeira 'added [0-9]+ packages' || true) s (end)"
echo "page built:           $(primeira '(built in|✓ built)' || true) s"
echo "first configure:      $(primeira 'Build files have been written' || true) s"
echo "demo server ready:    $(primeira 'orvan-demo: pronto' || true) s"
echo "sign-in screen:       $(primeira 'passeio: [0-9]+s 1-entrar ok' || true) s"
echo "load average before:  $carga_antes; after: $carga_depois"
echo "ccache:               $([ $sem_ccache = 1 ] && echo off || echo on)"
if [ $apagar = 1 ]; then rm -rf "$pasta"; else echo "log: $registro"; fi

#!/usr/bin/env bash
# What the packaged launcher's way to the player's copy costs. The program,
# stripped as the package ships it, runs from a 0555 usr/bin in a user
# namespace without mappings (where that folder refuses root too), without a
# display, with fresh data folders:
# - every start: the packaged program up to its exec of the copy, the copy
#   being /bin/true (so the copy's own start is ~nothing), over /bin/true alone;
# - first start: the copy made (copy, fsync, rename) then run, over a start
#   that finds the copy (the real launcher both times, ending at its display check).
# Medians of N rounds, interleaved. Usage: bench/copia_do_jogador.sh [build-dir] [rounds]
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$raiz/build}
rodadas=${2:-30}
cmake --build "$build" -j2 --target orvan-launcher >/dev/null
rascunho=$(mktemp -d)
trap 'chmod -R u+w "$rascunho"; rm -rf "$rascunho"' EXIT
mkdir -p "$rascunho/usr/bin"
strip -o "$rascunho/usr/bin/orvan-launcher" "$build/bin/orvan-launcher"
chmod 0555 "$rascunho/usr/bin"
programa=$rascunho/usr/bin/orvan-launcher

# ms of one run of "$@" as the player (data folder $dados).
medir() {
  local t0 t1
  t0=$(date +%s%N)
  env -u DISPLAY -u WAYLAND_DISPLAY XDG_DATA_HOME="$dados" HOME="$rascunho" unshare -U "$@" >/dev/null 2>&1 || true
  t1=$(date +%s%N)
  echo $(((t1 - t0) / 1000))
}
mediana() { sort -n | awk '{v[NR] = $1} END {printf "%.1f", (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) / 1000}'; }

falso=$rascunho/falso
mkdir -p "$falso/com.orvan.launcher/jogo"
cp /bin/true "$falso/com.orvan.launcher/jogo/orvan-launcher"
real=$rascunho/real
for serie in pacote so-true primeira segunda; do : >"$rascunho/$serie"; done
for ((i = 1; i <= rodadas; i++)); do
  dados=$falso
  medir "$programa" >>"$rascunho/pacote"
  medir "$falso/com.orvan.launcher/jogo/orvan-launcher" >>"$rascunho/so-true"
  rm -rf "$real"
  dados=$real
  medir "$programa" >>"$rascunho/primeira"
  [[ -x $real/com.orvan.launcher/jogo/orvan-launcher ]] || { echo "a copia nao foi feita"; exit 1; }
  medir "$programa" >>"$rascunho/segunda"
done
pacote=$(mediana <"$rascunho/pacote")
so_true=$(mediana <"$rascunho/so-true")
primeira=$(mediana <"$rascunho/primeira")
segunda=$(mediana <"$rascunho/segunda")
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg); $(stat -c %s "$programa") bytes; $rodadas rounds"
printf 'every start: packaged -> exec of the copy %s ms, /bin/true alone %s ms\n' "$pacote" "$so_true"
printf 'first start (copy made) %s ms, later start (copy found) %s ms\n' "$primeira" "$segunda"

#!/usr/bin/env bash
# The publisher's memory while it makes a patch between two 256 MiB
# executables: the old one is 256 MiB of random bytes, the new one the old
# with 64 changes of 4 KiB spread over it and 1 MiB inserted in the middle (the
# inputs of orvan-bench-remendo). Version 1 is published into a folder, then
# version 2 into the same folder (the patch is made), under /usr/bin/time -v;
# meanwhile the private (anonymous) resident memory is sampled from /proc.
# Each program given makes its patch from the same files in every round (to
# compare builds: the patch's digest is printed).
# Usage: bench/publicar_remendo.sh [rounds] [orvan-publicar...]
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
rodadas=${1:-3}
shift || true
programas=("$@")
((${#programas[@]})) || programas=("$raiz/build/bin/orvan-publicar")
pasta=$(mktemp -d)
trap 'rm -rf "$pasta"' EXIT
mib=1048576
head -c $((256 * mib)) /dev/urandom >"$pasta/v1.exe"
{
  head -c $((128 * mib)) "$pasta/v1.exe"
  head -c $mib /dev/urandom
  tail -c +$((128 * mib + 1)) "$pasta/v1.exe"
} >"$pasta/v2.exe"
for ((i = 0; i < 64; i++)); do
  dd if=/dev/urandom of="$pasta/v2.exe" bs=4096 count=1 seek=$((i * 1024 + 3)) conv=notrunc status=none
done
"${programas[0]}" chave --saida "$pasta/chave" >/dev/null

# Highest RssAnon of a process, sampled every 20 ms until it ends.
pico_anonimo() {
  local pid=$1 pico=0 v
  while v=$(awk '/^RssAnon:/ {print $2}' "/proc/$pid/status" 2>/dev/null) && [[ -n "$v" ]]; do
    ((v > pico)) && pico=$v
    sleep 0.02
  done
  echo "$pico"
}

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
for ((r = 1; r <= rodadas; r++)); do
  for programa in "${programas[@]}"; do
    rm -rf "$pasta/pub"
    "$programa" publicar --chave "$pasta/chave" --versao 1 --jogo "$pasta/v1.exe" --pasta "$pasta/pub" >/dev/null
    /usr/bin/time -v -o "$pasta/tempo" "$programa" publicar --chave "$pasta/chave" --versao 2 --jogo "$pasta/v2.exe" \
      --pasta "$pasta/pub" >/dev/null &
    tempo=$!
    filho=""
    while [[ -z "$filho" ]]; do filho=$(pgrep -P "$tempo" | head -1 || true); done
    anonimo=$(pico_anonimo "$filho")
    wait "$tempo"
    rss=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$pasta/tempo")
    parede=$(awk -F'): ' '/Elapsed \(wall clock\)/ {print $2}' "$pasta/tempo")
    remendo=$(grep -A6 '"remendos"' "$pasta/pub/manifest.json" | grep -o '"sha256": "[0-9a-f]*' | cut -c12-23)
    tamanho=$(grep -A6 '"remendos"' "$pasta/pub/manifest.json" | grep -o '"tamanho": [0-9]*' | grep -o '[0-9]*')
    printf 'round %d %s: max RSS %d MiB, peak private (RssAnon) %d MiB, wall %s, patch %s bytes (sha256 %s)\n' \
      "$r" "$programa" $((rss / 1024)) $((anonimo / 1024)) "$parede" "$tamanho" "$remendo"
  done
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"

#!/usr/bin/env bash
# Download of a 1 GiB executable from the fake update folder on 127.0.0.1:
# the launcher's routine against `curl -o`, and our peak RSS growth.
# Goals: our throughput / curl's >= 0.9 (medians of N rounds each); growth <= 16 MiB.
# Usage: bench/download_1gib.sh [build-dir] [rounds]
# ORVAN_BENCH_DOWNLOAD=PROGRAM runs another build of orvan-bench-download (an
# older one, to compare before and after on the same machine state).
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$raiz/build}
rodadas=${2:-3}
cmake --build "$build" -j2 --target orvan-bench-download orvan-bench-servidor >/dev/null
baixar=${ORVAN_BENCH_DOWNLOAD:-$build/bin/orvan-bench-download}
pasta=$(mktemp -d)
coproc SERVIDOR { "$build/bin/orvan-bench-servidor" "$pasta/publicado"; }
trap 'exec {SERVIDOR[1]}>&- 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$pasta"' EXIT
mkdir -p "$pasta/publicado/exe" "$pasta/jogo"
head -c 1073741824 /dev/urandom >"$pasta/grande.bin"
sha=$(openssl dgst -sha256 -r "$pasta/grande.bin" | cut -d' ' -f1)
mv "$pasta/grande.bin" "$pasta/publicado/exe/$sha"
read -r base <&"${SERVIDOR[0]}"
url="${base}exe/$sha"
tamanho=1073741824

agora() { date +%s.%N; }
mediana() { printf '%s\n' "$@" | sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
nossos=() curls=() curls_sync=() crescimento_max=0
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
for ((i = 1; i <= rodadas; i++)); do
  sync  # each round starts with no dirty pages of the previous one
  t0=$(agora); saida=$("$baixar" "$base" "$sha" "$tamanho" "$pasta/jogo"); t1=$(agora)
  a=$(echo "$t1 - $t0" | bc -l)  # the whole process, as for curl
  cresc=$(sed -E 's/.*crescimento_kib=(-?[0-9]+).*/\1/' <<<"$saida")
  rm -f "$pasta"/jogo/ORVAN.exe.*.tmp
  sync
  t0=$(agora); curl -s -o "$pasta/jogo/curl.bin" "$url"; t1=$(agora)
  t2=$(agora); sync "$pasta/jogo/curl.bin"; t3=$(agora)
  rm -f "$pasta/jogo/curl.bin"
  sincronizar=$(echo "$t3 - $t2" | bc -l)
  b=$(echo "$t1 - $t0" | bc -l)
  printf 'round %d: ours %.3f s (%s), curl %.3f s (+ %.3f s for sync FILE afterwards)\n' "$i" "$a" "$saida" "$b" "$sincronizar"
  nossos+=("$a") curls+=("$b") curls_sync+=("$(echo "$b + $sincronizar" | bc -l)")
  (( cresc > crescimento_max )) && crescimento_max=$cresc
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
nosso=$(mediana "${nossos[@]}") curl_=$(mediana "${curls[@]}") curl_sync=$(mediana "${curls_sync[@]}")
razao=$(echo "$curl_ / $nosso" | bc -l)
printf 'medians: ours %.0f MiB/s, curl %.0f MiB/s, throughput ratio %.3f (goal >= 0.9)\n' \
  "$(echo "1024 / $nosso" | bc -l)" "$(echo "1024 / $curl_" | bc -l)" "$razao"
# Our routine flushes the file to the device before it answers; curl -o does not.
printf 'against curl -o followed by sync FILE (same durability): ratio %.3f\n' "$(echo "$curl_sync / $nosso" | bc -l)"
printf 'peak RSS growth during the download: %d KiB (goal <= 16384)\n' "$crescimento_max"
(( $(echo "$razao >= 0.9" | bc -l) )) && (( crescimento_max <= 16384 ))

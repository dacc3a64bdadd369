#!/usr/bin/env bash
# Download of a 1 GiB executable from the fake update folder on 127.0.0.1:
# the launcher's routine against `curl -o`, and our peak RSS growth.
# Goals: our throughput / curl's >= 0.9 (best of N rounds each); growth <= 16 MiB.
# Usage: bench/download_1gib.sh [build-dir] [rounds]
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$raiz/build}
rodadas=${2:-3}
cmake --build "$build" -j2 --target orvan-bench-download orvan-bench-servidor >/dev/null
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
melhor_nosso=999999 melhor_curl=999999 melhor_curl_sync=999999 crescimento_max=0
for ((i = 1; i <= rodadas; i++)); do
  t0=$(agora); saida=$("$build/bin/orvan-bench-download" "$base" "$sha" "$tamanho" "$pasta/jogo"); t1=$(agora)
  a=$(echo "$t1 - $t0" | bc -l)  # the whole process, as for curl
  cresc=$(sed -E 's/.*crescimento_kib=(-?[0-9]+).*/\1/' <<<"$saida")
  rm -f "$pasta"/jogo/ORVAN.exe.*.tmp
  t0=$(agora); curl -s -o "$pasta/jogo/curl.bin" "$url"; t1=$(agora)
  t2=$(agora); sync "$pasta/jogo/curl.bin"; t3=$(agora)
  rm -f "$pasta/jogo/curl.bin"
  sincronizar=$(echo "$t3 - $t2" | bc -l)
  b=$(echo "$t1 - $t0" | bc -l)
  printf 'round %d: ours %.3f s (%s), curl %.3f s (+ %.3f s for sync FILE afterwards)\n' "$i" "$a" "$saida" "$b" "$sincronizar"
  melhor_nosso=$(echo "if ($a < $melhor_nosso) $a else $melhor_nosso" | bc -l)
  melhor_curl=$(echo "if ($b < $melhor_curl) $b else $melhor_curl" | bc -l)
  c=$(echo "$b + $sincronizar" | bc -l)
  melhor_curl_sync=$(echo "if ($c < $melhor_curl_sync) $c else $melhor_curl_sync" | bc -l)
  (( cresc > crescimento_max )) && crescimento_max=$cresc
done
razao=$(echo "$melhor_curl / $melhor_nosso" | bc -l)
printf 'best: ours %.0f MiB/s, curl %.0f MiB/s, throughput ratio %.3f (goal >= 0.9)\n' \
  "$(echo "1024 / $melhor_nosso" | bc -l)" "$(echo "1024 / $melhor_curl" | bc -l)" "$razao"
# Our routine flushes the file to the device before it answers; curl -o does not.
printf 'against curl -o followed by sync FILE (same durability): ratio %.3f\n' "$(echo "$melhor_curl_sync / $melhor_nosso" | bc -l)"
printf 'peak RSS growth during the download: %d KiB (goal <= 16384)\n' "$crescimento_max"
(( $(echo "$razao >= 0.9" | bc -l) )) && (( crescimento_max <= 16384 ))

#!/usr/bin/env bash
# File digest of a 1 GiB file: the launcher's routine against `openssl dgst -sha256`.
# Goal: our time / openssl's time <= 1.1 (best of N rounds each, file in the page cache).
# Usage: bench/resumo_1gib.sh [build-dir] [rounds]
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$raiz/build}
rodadas=${2:-5}
cmake --build "$build" -j2 --target orvan-bench-resumo >/dev/null
pasta=$(mktemp -d)
trap 'rm -rf "$pasta"' EXIT
arquivo=$pasta/grande.bin
head -c 1073741824 /dev/urandom >"$arquivo"
cat "$arquivo" >/dev/null  # into the page cache

agora() { date +%s.%N; }
melhor_nosso=999999 melhor_openssl=999999
for ((i = 1; i <= rodadas; i++)); do
  t0=$(agora); nosso=$("$build/bin/orvan-bench-resumo" "$arquivo"); t1=$(agora)
  ref=$(openssl dgst -sha256 -r "$arquivo" | cut -d' ' -f1); t2=$(agora)
  [[ $nosso == "$ref" ]] || { echo "digests differ: $nosso vs $ref"; exit 1; }
  a=$(echo "$t1 - $t0" | bc -l); b=$(echo "$t2 - $t1" | bc -l)
  printf 'round %d: ours %.3f s, openssl %.3f s\n' "$i" "$a" "$b"
  melhor_nosso=$(echo "if ($a < $melhor_nosso) $a else $melhor_nosso" | bc -l)
  melhor_openssl=$(echo "if ($b < $melhor_openssl) $b else $melhor_openssl" | bc -l)
done
razao=$(echo "$melhor_nosso / $melhor_openssl" | bc -l)
printf 'best: ours %.3f s, openssl %.3f s, ratio %.3f (goal <= 1.1)\n' "$melhor_nosso" "$melhor_openssl" "$razao"
(( $(echo "$razao <= 1.1" | bc -l) ))

#!/usr/bin/env bash
# Upload of a 1 GiB executable to the S3-compatible test server on 127.0.0.1
# (testes/publicar/servidor_s3, installed by make instalar): orvan-publicar's
# whole publication (digest, HEAD checks, the upload, the three small files)
# in 64 MiB parts and as one PUT, against one `curl --aws-sigv4 -T` PUT of
# the same file. Each into an empty bucket.
# Usage: bench/envio_1gib.sh [build-dir] [rounds]
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$raiz/build}
rodadas=${2:-3}
cmake --build "$build" -j2 --target orvan-publicar >/dev/null
pasta=$(mktemp -d)
servidor=""
parar() {
  if [[ -n "$servidor" ]]; then
    kill "$servidor" 2>/dev/null || true
    wait "$servidor" 2>/dev/null || true
  fi
  servidor=""
}
trap 'parar; rm -rf "$pasta"' EXIT
# A fresh server and bucket; waits for its "porta N" line, no polling.
iniciar() {
  rm -rf "$pasta/s3"
  coproc S3 { exec node "$raiz/testes/publicar/servidor_s3/servidor.js" --pasta "$pasta/s3" --bucket orvan; }
  servidor=$S3_PID
  read -r _ porta <&"${S3[0]}"
}
head -c 1073741824 /dev/urandom >"$pasta/ORVAN.exe"
"$build/bin/orvan-publicar" chave --saida "$pasta/chave" >/dev/null
export AWS_ACCESS_KEY_ID=S3RVER AWS_SECRET_ACCESS_KEY=S3RVER AWS_REGION=us-east-1 ORVAN_PUBLICAR_ESTADO="$pasta/estado"

agora() { date +%s.%N; }
mediana() { printf '%s\n' "$@" | sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
partes=() inteiros=() curls=()
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
for ((i = 1; i <= rodadas; i++)); do
  iniciar
  t0=$(agora)
  AWS_ENDPOINT_URL="http://127.0.0.1:$porta" "$build/bin/orvan-publicar" publicar --chave "$pasta/chave" --versao 1 \
    --jogo "$pasta/ORVAN.exe" --destino s3://orvan/update/ >/dev/null
  t1=$(agora); parar; iniciar
  t2=$(agora)
  AWS_ENDPOINT_URL="http://127.0.0.1:$porta" "$build/bin/orvan-publicar" publicar --chave "$pasta/chave" --versao 1 \
    --jogo "$pasta/ORVAN.exe" --destino s3://orvan/update/ --parte-mib 1024 >/dev/null
  t3=$(agora); parar; iniciar
  t4=$(agora)
  curl -sf --aws-sigv4 aws:amz:us-east-1:s3 -u S3RVER:S3RVER -H "x-amz-content-sha256: UNSIGNED-PAYLOAD" \
    -T "$pasta/ORVAN.exe" "http://127.0.0.1:$porta/orvan/update/exe/curl" -o /dev/null
  t5=$(agora); parar
  a=$(echo "$t1 - $t0" | bc -l) b=$(echo "$t3 - $t2" | bc -l) c=$(echo "$t5 - $t4" | bc -l)
  printf 'round %d: ours in parts %.2f s, ours as one PUT %.2f s, curl one PUT %.2f s\n' "$i" "$a" "$b" "$c"
  partes+=("$a") inteiros+=("$b") curls+=("$c")
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
p=$(mediana "${partes[@]}") u=$(mediana "${inteiros[@]}") c=$(mediana "${curls[@]}")
printf 'medians: ours in 64 MiB parts %.0f MiB/s, ours one PUT %.0f MiB/s, curl %.0f MiB/s; parts/curl %.2f\n' \
  "$(echo "1024 / $p" | bc -l)" "$(echo "1024 / $u" | bc -l)" "$(echo "1024 / $c" | bc -l)" "$(echo "$c / $p" | bc -l)"

#!/usr/bin/env bash
# Runs every fuzz target of a build folder for a bounded time each.
#   fuzz/rodar.sh BUILD_FOLDER [target...]
# FUZZ_SEGUNDOS (default 60) bounds each target. The committed seeds in
# fuzz/sementes/<target> start the run; the grown corpus and any finding
# (crash, leak, time-out) land in BUILD_FOLDER/fuzz/, never in the tree; findings
# of earlier runs are kept there.
# Exits non-zero when any target found something.
set -uo pipefail

pasta_da_build=${1:?uso: fuzz/rodar.sh PASTA_DA_BUILD [alvo...]}
shift
segundos=${FUZZ_SEGUNDOS:-60}
fonte=$(cd "$(dirname "$0")" && pwd)
saida="$pasta_da_build/fuzz"
alvos=("$@")
if ((${#alvos[@]} == 0)); then
  for s in "$fonte"/sementes/*/; do alvos+=("$(basename "$s")"); done
fi

# Reports name the source lines; every sanitizer report ends the run.
simbolizador=$(command -v llvm-symbolizer-16 || command -v llvm-symbolizer || true)
[[ -z "$simbolizador" && -x /usr/lib/llvm-16/bin/llvm-symbolizer ]] && simbolizador=/usr/lib/llvm-16/bin/llvm-symbolizer
export ASAN_SYMBOLIZER_PATH="$simbolizador"
export ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

falhas=0
resumo=()
for alvo in "${alvos[@]}"; do
  programa="$pasta_da_build/bin/fuzz_$alvo"
  if [[ ! -x "$programa" ]]; then
    echo "fuzz: $programa nao existe" >&2
    falhas=1
    continue
  fi
  corpus="$saida/corpus/$alvo"
  achados="$saida/achados/$alvo"
  mkdir -p "$corpus" "$achados"
  registro="$saida/$alvo.log"
  antes=$(find "$achados" -type f | wc -l)
  echo "fuzz: $alvo por ${segundos}s"
  "$programa" -max_total_time="$segundos" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$achados/" "$corpus" "$fonte/sementes/$alvo" >"$registro" 2>&1
  codigo=$?
  execucoes=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$registro" | grep -o '[0-9]*$' | tail -1)
  cobertura=$(grep -o 'cov: [0-9]*' "$registro" | tail -1)
  encontrados=$(($(find "$achados" -type f | wc -l) - antes))  # earlier runs' findings stay
  resumo+=("$alvo: ${execucoes:-?} execucoes, ${cobertura:-cov ?}, $encontrados achados, saida $codigo")
  if ((codigo != 0 || encontrados > 0)); then
    falhas=1
    echo "fuzz: $alvo achou algo (veja $registro e $achados)" >&2
    grep -E 'ERROR|runtime error|propriedade violada|SUMMARY' "$registro" | head -20 >&2
  fi
done

printf '%s\n' "${resumo[@]}"
exit $falhas

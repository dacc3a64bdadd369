#!/usr/bin/env bash
# Fails when a C or C++ file of the repository differs from .clang-format.
# `make formatar` rewrites them.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t arquivos < <(git ls-files -- '*.cpp' '*.hpp' '*.c' '*.h')
if [[ "${1:-}" == "--corrigir" ]]; then
  clang-format -i "${arquivos[@]}"
  exit 0
fi
clang-format --dry-run --Werror "${arquivos[@]}"
echo "formato: ${#arquivos[@]} arquivos conferidos"

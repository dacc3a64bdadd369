#!/usr/bin/env bash
# Fails when a source file under src/ includes a folder it may not depend on.
# Dependencies point one way: executables and shells -> areas -> core -> platform
# -> base. Each line below lists what a folder may include besides itself.
set -euo pipefail
cd "$(dirname "$0")/../src"

declare -A PERMITIDO=(
  [base]=""
  [plataforma]="base"
  [registro]="base plataforma"
  [nucleo]="base plataforma registro"
  [splash]="base plataforma registro nucleo"
  [configuracao]="base plataforma registro nucleo"
  [portal]="base plataforma registro nucleo configuracao"
  [google]="base plataforma registro nucleo configuracao portal"
  [atualizacao]="base plataforma registro nucleo portal"
  [jogo]="base plataforma registro nucleo configuracao portal atualizacao"
  [casco_comum]="base plataforma registro nucleo"
  [casco_gtk]="base plataforma registro nucleo casco_comum"
  [casco_webview2]="base plataforma registro nucleo casco_comum"
  [casco_sem_tela]="base plataforma registro nucleo"
  [executaveis]="base plataforma registro nucleo casco_comum casco_gtk casco_webview2 casco_sem_tela splash configuracao portal google atualizacao jogo"
)

falhas=0
for pasta in */; do
  pasta=${pasta%/}
  if [[ ! -v PERMITIDO[$pasta] ]]; then
    echo "src/$pasta: pasta sem regra de dependencias em $0" >&2
    falhas=1
    continue
  fi
  permitidas=" $pasta ${PERMITIDO[$pasta]} "
  while IFS= read -r linha; do
    arquivo=${linha%%:*}
    alvo=$(sed -E 's/.*#include "([^/"]+)\/.*/\1/' <<<"$linha")
    if [[ "$permitidas" != *" $alvo "* ]]; then
      echo "$arquivo inclui $alvo/, e src/$pasta nao pode depender de src/$alvo" >&2
      falhas=1
    fi
  done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include "[^/"]+/' "$pasta" || true)
  # An include without a folder resolves beside the file, or through some
  # other include path (the tests' own folders): the product includes nothing
  # from testes/. A header the build writes into the build folder is named
  # *_gerada.hpp or *_gerado.hpp.
  while IFS= read -r linha; do
    arquivo=${linha%%:*}
    nome=$(sed -E 's/.*#[[:space:]]*include "([^"]+)".*/\1/' <<<"$linha")
    if [[ "$nome" == *_gerada.hpp || "$nome" == *_gerado.hpp ]]; then continue; fi
    if [[ ! -f "$(dirname "$arquivo")/$nome" ]]; then
      echo "$arquivo inclui \"$nome\", que nao esta ao lado dele em src/$pasta" >&2
      falhas=1
    fi
  done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include "[^/"]+"' "$pasta" || true)
done

if ((falhas)); then exit 1; fi
echo "dependencias: todas apontam para baixo"

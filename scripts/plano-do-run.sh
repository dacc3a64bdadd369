#!/bin/bash
# make run's first lines: what it is about to do and how long each step
# usually takes (fresh clones on the project's quiet 2-core machine, see
# bench/primeiro_contato.sh and bench/README.md; a busy machine takes longer).
#   scripts/plano-do-run.sh [BUILD]
set -eu
build=${1:-build}
novo=0
if [ ! -f "$build/CMakeCache.txt" ]; then novo=1; fi
sem_tela=0
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then sem_tela=1; fi

echo "make run: o que vem agora (tempos de um clone novo numa maquina quieta de 2 nucleos; mais se ocupada):"
echo "  1. pacotes Debian que faltam (apt-get, so os que faltam; minutos na primeira vez, se faltar algum)"
if [ ! -d pagina/node_modules ]; then
  echo "     e os pacotes npm da pagina (npm ci, ~10 s)"
fi
echo "  2. a pagina (vite, ~6 s)"
if [ $novo = 1 ]; then
  echo "  3. configurar $build/ (~5 s) e compilar o servidor do demo, o jogo substituto e o launcher do demo"
  echo "     (~20 s com o ccache cheio destas opcoes; sem ele, ~30 lotes de arquivos: ~1 min 45 s; o progresso aparece em [N/total])"
else
  echo "  3. configurar $build/ e compilar o que mudou (segundos, se nada mudou)"
fi
if [ $sem_tela = 1 ]; then
  echo "  4. sem tela: o servidor do demo e o passeio roteirizado sob Xvfb: o launcher se troca pela versao"
  echo "     publicada, a tela de entrada aparece em ~15 s, o passeio inteiro leva ~1 min; fotos em $build/demo/passeio/"
else
  echo "  4. o servidor do demo e o launcher do demo nesta tela (~5 s); make run termina quando o launcher fecha"
fi

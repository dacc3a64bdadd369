#!/bin/bash
# make run: the demo launcher against orvan-demo on this machine.
#   scripts/demo.sh BUILD DEMO_BUILD
# BUILD holds orvan-demo, orvan-publicar, the stand-in game and the tour (make run builds them).
# DEMO_BUILD gets the demo key pair (never committed) and the demo launcher,
# compiled with the demo's addresses and key. The demo's ports are fixed when
# the demo launcher is configured (its addresses are compiled in):
# ORVAN_DEMO_PORTA_PORTAL (27610) and ORVAN_DEMO_PORTA_ATUALIZACAO (27611);
# orvan-demo stops with a clear message when one is taken.
# With a display the launcher opens there; without one it runs under Xvfb
# and orvan-demo-passeio walks through it, saving screenshots.
set -eu
fonte=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "$1")
demo=$(realpath -m "$2")
pp=${ORVAN_DEMO_PORTA_PORTAL:-27610}
pa=${ORVAN_DEMO_PORTA_ATUALIZACAO:-27611}
jobs=${JOBS:-$(nproc)}

# The key pair, once per demo build folder.
mkdir -p "$demo/chave"
if [ ! -s "$demo/chave/demo.pub" ]; then
  rm -f "$demo/chave/demo.key"
  "$build/bin/orvan-publicar" chave --saida "$demo/chave/demo.key" | head -n 1 >"$demo/chave/demo.pub"
fi
chave=$(cat "$demo/chave/demo.pub")

cmake -S "$fonte" -B "$demo" ${CMAKE_FLAGS:-} -DORVAN_TESTES=OFF \
  -DORVAN_PORTAL="http://127.0.0.1:$pp" -DORVAN_UPDATE="http://127.0.0.1:$pa/update/" \
  -DORVAN_GOOGLE="http://127.0.0.1:$pp" -DORVAN_CHAVE_PUBLICA="$chave" -DORVAN_SEM_TROCA=OFF >/dev/null
# Only the launchers have the demo's addresses compiled in; the tour and its
# browser come from BUILD.
cmake --build "$demo" -j "$jobs" --target orvan-launcher orvan-launcher-automacao

sem_tela=0
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then sem_tela=1; fi
# The launcher looks for updates when it starts: by default the second
# version (game and launcher) is there from the start, so the first run
# replaces the launcher, which starts again and installs the game.
nova=${ORVAN_DEMO_NOVA_VERSAO_EM:-0}
nova_versao=()
if [ -n "$nova" ]; then nova_versao=(--nova-versao-em "$nova"); fi
pasta="$demo/bin"
launcher="$pasta/orvan-launcher"
if [ $sem_tela = 1 ]; then
  # The tour drives a fresh copy of the launcher that allows automation, in
  # a folder of its own, so every run replaces and updates it again.
  pasta="$demo/lancador-do-passeio"
  rm -rf "$pasta"
  mkdir -p "$pasta"
  cp "$demo/bin/orvan-launcher-automacao" "$pasta/orvan-launcher"
  launcher="$pasta/orvan-launcher"
fi

# The launcher's folder starts without the game: the first update installs it.
# The stand-in game confirms its ticket with the demo portal and stays 5 s.
rm -f "$pasta/ORVAN.exe"
printf 'portal=http://127.0.0.1:%s\nfim=ficar:5000\n' "$pp" >"$pasta/jogo-demo.conf"

servidor=
lancadores=
fim() {
  trap - EXIT INT TERM
  for p in $lancadores; do kill "$p" 2>/dev/null || true; done
  if [ -n "$servidor" ]; then
    kill "$servidor" 2>/dev/null || true
    wait "$servidor" 2>/dev/null || true
  fi
}
trap fim EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

mkdir -p "$demo/dados"
saida="$demo/dados/orvan-demo.txt"
: >"$saida"
"$build/bin/orvan-demo" --chave "$demo/chave/demo.key" --dados "$demo/dados" --porta-portal "$pp" \
  --porta-atualizacao "$pa" --launcher "$launcher" "${nova_versao[@]}" > >(tee "$saida") &
servidor=$!
until grep -q '^orvan-demo: pronto' "$saida"; do
  if ! kill -0 "$servidor" 2>/dev/null; then
    wait "$servidor" || true
    servidor=
    echo "make run: orvan-demo nao subiu (veja acima)" >&2
    exit 1
  fi
  sleep 0.1
done
if [ -n "$nova" ] && [ "$nova" != 0 ]; then echo "make run: a versao 1.1.0 (jogo e launcher) sai ${nova}s depois da partida"; fi

# Processes running the demo launcher's file: after a self-update the new
# launcher runs on in a session of its own.
lancadores_vivos() {
  local p
  for p in /proc/[0-9]*; do
    if [ "$(readlink "$p/exe" 2>/dev/null)" = "$launcher" ]; then echo "${p#/proc/}"; fi
  done
}

if [ $sem_tela = 1 ]; then
  echo "make run: sem tela: o passeio roda sob Xvfb"
  fotos="$demo/passeio"
  publicado=()
  if [ "$nova" = 0 ]; then publicado=(--publicado "$demo/dados/versoes/1.1.0/orvan-launcher"); fi
  xvfb-run -a -s "-screen 0 1280x800x24" \
    dbus-run-session --config-file="$fonte/ferramentas/comum/sessao_sem_ativacao.conf" -- \
    sh "$fonte/ferramentas/comum/chaveiro_privado.sh" \
    "$build/bin/orvan-demo-passeio" --launcher "$launcher" --portal "http://127.0.0.1:$pp" --fotos "$fotos" \
    "${publicado[@]}"
  echo "make run: fotos do passeio em $fotos"
else
  "$launcher" || true
  while lancadores=$(lancadores_vivos) && [ -n "$lancadores" ]; do sleep 1; done
fi

#!/bin/bash
# make run: the demo launcher against orvan-demo on this machine.
#   scripts/demo.sh BUILD
# BUILD is the build folder, configured (make run does). This builds there
# orvan-demo, orvan-publicar, the stand-in game and the demo launcher: the
# launcher with the demo's addresses, its key pair (made by the build in
# BUILD/demo/chave/, never committed) and executable replacement on. The
# demo's ports are fixed when the build folder is configured (the launcher's
# addresses are compiled in): ORVAN_DEMO_PORTA_PORTAL (27610) and
# ORVAN_DEMO_PORTA_ATUALIZACAO (27611); orvan-demo stops with a clear message
# when one is taken.
# With a display the launcher opens there; without one it runs under Xvfb
# and orvan-demo-passeio walks through it, saving screenshots.
set -eu
fonte=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "$1")
demo="$build/demo"
jobs=${JOBS:-$(nproc)}
if [ ! -s "$demo/portas" ]; then
  echo "make run: $build is not configured (cmake -S . -B $build)" >&2
  exit 1
fi
read -r pp pa <"$demo/portas"

sem_tela=0
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then sem_tela=1; fi
# The tour drives a launcher that allows automation; one opened on a display never does.
if [ $sem_tela = 1 ]; then
  lancador_construido=orvan-launcher-demo-automacao
  alvos=(orvan-demo-passeio)
else
  lancador_construido=orvan-launcher-demo
  alvos=()
fi
cmake --build "$build" -j "$jobs" --target orvan-demo orvan-publicar jogo-demo "$lancador_construido" "${alvos[@]}"

# The launcher looks for updates when it starts: by default the second
# version (game and launcher) is there from the start, so the first run
# replaces the launcher, which starts again and installs the game.
nova=${ORVAN_DEMO_NOVA_VERSAO_EM:-0}
nova_versao=()
if [ -n "$nova" ]; then nova_versao=(--nova-versao-em "$nova"); fi
# Each run starts from a fresh copy of the demo launcher in a folder of its
# own, so every run replaces and updates it again.
if [ $sem_tela = 1 ]; then
  pasta="$demo/lancador-do-passeio"
else
  pasta="$demo/lancador"
fi
rm -rf "$pasta"
mkdir -p "$pasta"
cp "$build/bin/$lancador_construido" "$pasta/orvan-launcher"
launcher="$pasta/orvan-launcher"

# The launcher's folder starts without the game: the first update installs it.
# The stand-in game confirms its ticket with the demo portal and stays 5 s.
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
# The game is served slowly, so the band shows the download's speed and time left for a while.
"$build/bin/orvan-demo" --chave "$demo/chave/demo.key" --dados "$demo/dados" --porta-portal "$pp" \
  --porta-atualizacao "$pa" --launcher "$launcher" "${nova_versao[@]}" --download-do-jogo-em 30 > >(tee "$saida") &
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
    "${publicado[@]}" --download-lento
  echo "make run: fotos do passeio em $fotos"
else
  "$launcher" || true
  while lancadores=$(lancadores_vivos) && [ -n "$lancadores" ]; do sleep 1; done
fi

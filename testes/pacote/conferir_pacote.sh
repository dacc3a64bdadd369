#!/usr/bin/env bash
# The .deb as a Linux player gets it: CPack packs it from the build tree
# (argument 1) into a scratch folder, dpkg -x unpacks it into a scratch root,
# the desktop entry and the AppStream metadata it installs are validated
# (offline), and the unpacked launcher is started once on a private Xvfb
# display until it hands the splash over to its main window.
set -euo pipefail
build=$1
rascunho=$(mktemp -d)
lancador=""
limpar() {
  if [[ -n "$lancador" ]]; then kill "$lancador" 2>/dev/null || true; fi
  wait 2>/dev/null || true
  rm -rf "$rascunho"
}
trap limpar EXIT
falhar() {
  echo "FALHOU: $*" >&2
  exit 1
}

inicio=$(date +%s%N)
if ! (cd "$build" && cpack -G DEB -B "$rascunho/cpack" >"$rascunho/cpack.log" 2>&1); then
  cat "$rascunho/cpack.log" >&2
  falhar "cpack"
fi
echo "# pacote montado em $((($(date +%s%N) - inicio) / 1000000)) ms"
mapfile -t pacotes < <(find "$rascunho/cpack" -maxdepth 1 -name '*.deb')
[[ ${#pacotes[@]} -eq 1 ]] || falhar "esperava um .deb em $rascunho/cpack: ${pacotes[*]}"
deb=${pacotes[0]}

# The dependencies dpkg-shlibdeps found: the web view and GTK at least.
depende=$(dpkg-deb -f "$deb" Depends)
for biblioteca in libwebkit2gtk-4.1-0 libgtk-3-0 libsecret-1-0 libc6; do
  [[ "$depende" == *"$biblioteca"* ]] || falhar "Depends sem $biblioteca: $depende"
done
# libcurl is loaded on first use, so the program does not name it: the package must.
[[ "$depende" == *libcurl4* ]] || falhar "Depends sem libcurl4: $depende"

raiz="$rascunho/raiz"
dpkg -x "$deb" "$raiz"
[[ -x "$raiz/usr/bin/orvan-launcher" ]] || falhar "sem /usr/bin/orvan-launcher"
for tamanho in 32 128 256; do
  icone="$raiz/usr/share/icons/hicolor/${tamanho}x${tamanho}/apps/com.orvan.launcher.png"
  [[ -f "$icone" ]] || falhar "sem o icone de $tamanho px"
  medido=$(identify -format '%wx%h' "$icone")
  [[ "$medido" == "${tamanho}x${tamanho}" ]] || falhar "o icone de ${tamanho} px tem $medido"
done
entrada="$raiz/usr/share/applications/com.orvan.launcher.desktop"
desktop-file-validate "$entrada" || falhar "desktop-file-validate"
grep -qx 'Exec=orvan-launcher' "$entrada" || falhar "a entrada nao abre orvan-launcher"
appstreamcli validate --no-net "$raiz/usr/share/metainfo/com.orvan.launcher.metainfo.xml" || falhar "appstreamcli"

# Started once with folders of its own, as a player starts it.
for pasta in dados config casa; do mkdir -p "$rascunho/$pasta"; done
: >"$rascunho/stderr"
env -u WAYLAND_DISPLAY GDK_BACKEND=x11 XDG_DATA_HOME="$rascunho/dados" XDG_CONFIG_HOME="$rascunho/config" \
  HOME="$rascunho/casa" xvfb-run -a -s "-screen 0 1280x800x24" "$raiz/usr/bin/orvan-launcher" 2>"$rascunho/stderr" &
lancador=$!
# The hand-over comes 8 s after start at the latest (the splash's ceiling).
if ! timeout 60 grep -q -m1 -F "[splash] troca aos " <(tail -n +1 -F "$rascunho/stderr" 2>/dev/null); then
  cat "$rascunho/stderr" >&2
  falhar "o launcher instalado nao chegou a janela principal"
fi
grep -q -F "[abertura] launcher 1.0.0 abrindo" "$rascunho/stderr" || falhar "sem a linha de abertura"
# The launcher is xvfb-run's child; xvfb-run ends its display once it ends.
for filho in $(pgrep -P "$lancador" -x orvan-launcher || true); do kill "$filho"; done
wait "$lancador" || true
lancador=""
echo "ok"

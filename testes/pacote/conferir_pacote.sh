#!/usr/bin/env bash
# The .deb as a Linux player gets it: CPack packs it from the build tree
# (argument 1) into a scratch folder, dpkg -x unpacks it into a scratch root,
# the desktop entry and the AppStream metadata it installs are validated
# (offline), and the unpacked launcher is started as a player starts it, on a
# private Xvfb display: from a /usr/bin it cannot write, it makes its copy in
# the player's data folder and runs that copy, up to its main window; a second
# start runs the copy without copying again; a copy it cannot make, or cannot
# run (a data folder mounted noexec), leaves it running where it is.
set -euo pipefail
build=$1
rascunho=$(mktemp -d)
lancador=""
filho=""
limpar() {
  if [[ -n "$lancador" ]]; then
    for p in $(pgrep -P "$lancador" || true) "$lancador"; do kill "$p" 2>/dev/null || true; done
  fi
  wait 2>/dev/null || true
  chmod -R u+w "$rascunho" 2>/dev/null || true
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
# The EGL vendor without a GPU, where the player's copy looks for it.
for arquivo in libEGL_orvan_sem_gpu.so egl_sem_gpu.json; do
  [[ -f "$raiz/usr/lib/orvan/$arquivo" ]] || falhar "sem /usr/lib/orvan/$arquivo"
done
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

# A player cannot write /usr/bin. Root ignores mode bits, so the launcher runs
# in a user namespace without mappings: root's capabilities there do not reach
# files whose owner is not mapped, and a 0555 folder refuses it as it refuses
# a player (GTK and WebKit start there; Xvfb stays outside).
chmod 0555 "$raiz/usr/bin"
programa="$raiz/usr/bin/orvan-launcher"
for pasta in dados config casa; do mkdir -p "$rascunho/$pasta"; done
if unshare -U test -w "$raiz/usr/bin"; then falhar "a pasta $raiz/usr/bin continua gravavel no namespace"; fi
copia="$rascunho/dados/com.orvan.launcher/jogo/orvan-launcher"
# Starts the unpacked launcher as a player, on its own display, until stderr
# shows `linha`; `lancador` is xvfb-run, `filho` the launcher (unshare execs it).
abrir_ate() {
  local linha=$1 cauda achou=0
  : >"$rascunho/stderr"
  env -u WAYLAND_DISPLAY GDK_BACKEND=x11 XDG_DATA_HOME="$rascunho/dados" XDG_CONFIG_HOME="$rascunho/config" \
    HOME="$rascunho/casa" xvfb-run -a -s "-screen 0 1280x800x24" unshare -U "$programa" 2>"$rascunho/stderr" &
  lancador=$!
  exec {cauda}< <(tail -n +1 -F "$rascunho/stderr" 2>/dev/null)
  local pid_da_cauda=$!
  timeout 60 grep -q -m1 -F "$linha" <&"$cauda" && achou=1
  kill "$pid_da_cauda" 2>/dev/null || true
  exec {cauda}<&-
  if [[ $achou == 0 ]]; then
    cat "$rascunho/stderr" >&2
    falhar "o launcher instalado nao chegou a: $linha"
  fi
  filho=$(pgrep -P "$lancador" -x orvan-launcher) || falhar "sem o processo do launcher"
}
encerrar() {
  # xvfb-run ends its display once the launcher ends.
  kill "$filho"
  wait "$lancador" || true
  lancador=""
  filho=""
}

# First start: the copy is made, byte for byte the packaged file, and it is
# the copy that runs up to the main window. The hand-over comes 8 s after
# start at the latest (the splash's ceiling).
abrir_ate "[splash] troca aos "
grep -q -F "[abertura] copia do jogador criada em $copia" "$rascunho/stderr" || falhar "sem a linha da copia criada"
grep -q -F "[abertura] launcher 1.0.0 abrindo" "$rascunho/stderr" || falhar "sem a linha de abertura"
grep -q -F "[abertura] copia do jogador em ${copia%/*}" "$rascunho/stderr" || falhar "sem a linha da copia no registro"
cmp "$programa" "$copia" || falhar "a copia do jogador difere do programa instalado"
[[ $(readlink "/proc/$filho/exe") == "$copia" ]] || falhar "roda $(readlink "/proc/$filho/exe"), nao a copia"
[[ $(stat -c %a "$copia") == 755 ]] || falhar "a copia tem o modo $(stat -c %a "$copia")"
primeira=$(stat -c '%i %y' "$copia")
encerrar

# Second start: the copy runs as it is, never copied again.
abrir_ate "[abertura] copia do jogador em ${copia%/*}"
[[ $(readlink "/proc/$filho/exe") == "$copia" ]] || falhar "a segunda abertura roda $(readlink "/proc/$filho/exe")"
if grep -q -F "copia do jogador criada" "$rascunho/stderr"; then falhar "a segunda abertura copiou de novo"; fi
[[ $(stat -c '%i %y' "$copia") == "$primeira" ]] || falhar "a copia mudou na segunda abertura"
encerrar

# A copy it cannot make (the data folder refuses writes too): one line says
# so and the packaged launcher goes on where it is (without a display here, it
# stops right after its start line).
mkdir -m 0555 "$rascunho/sem-escrita"
: >"$rascunho/stderr"
env -u DISPLAY -u WAYLAND_DISPLAY XDG_DATA_HOME="$rascunho/sem-escrita" XDG_CONFIG_HOME="$rascunho/config" \
  HOME="$rascunho/casa" unshare -U "$programa" 2>"$rascunho/stderr" || true
grep -q -F "[abertura] nao fiz a copia do jogador: " "$rascunho/stderr" || {
  cat "$rascunho/stderr" >&2
  falhar "sem a linha da copia que falhou"
}
grep -q -F "[abertura] launcher 1.0.0 abrindo" "$rascunho/stderr" || falhar "o launcher nao seguiu onde esta"
if grep -q -F "copia do jogador em" "$rascunho/stderr"; then falhar "rodou uma copia que nao podia existir"; fi

# A copy it makes but cannot run (the player's data folder is mounted
# noexec): one line says so and the packaged launcher goes on where it is.
# Mounting takes a namespace that maps root, and root there could write the
# unpacked /usr/bin again: a read-only bind keeps it closed.
mkdir "$rascunho/sem-exec"
: >"$rascunho/stderr"
env -u DISPLAY -u WAYLAND_DISPLAY XDG_DATA_HOME="$rascunho/sem-exec" XDG_CONFIG_HOME="$rascunho/config" \
  HOME="$rascunho/casa" unshare -Urm sh -c \
  'mount --bind "$1" "$1" && mount -o remount,bind,ro "$1" && mount -t tmpfs -o noexec,mode=0700 dados "$2" && exec "$3"' \
  sh "$raiz/usr/bin" "$rascunho/sem-exec" "$programa" 2>"$rascunho/stderr" || true
grep -q -F "[abertura] copia do jogador criada em $rascunho/sem-exec/" "$rascunho/stderr" || {
  cat "$rascunho/stderr" >&2
  falhar "sem a linha da copia criada no tmpfs noexec"
}
[[ $(grep -c -F "[abertura] nao abri a copia do jogador: " "$rascunho/stderr") == 1 ]] || {
  cat "$rascunho/stderr" >&2
  falhar "sem uma linha so da copia que nao abriu"
}
grep -q -F "; o launcher segue em $raiz/usr/bin, onde nao atualiza" "$rascunho/stderr" || falhar "a linha nao diz onde segue"
grep -q -F "[abertura] launcher 1.0.0 abrindo" "$rascunho/stderr" || falhar "o launcher nao seguiu onde esta"
if grep -q -F "copia do jogador em" "$rascunho/stderr"; then falhar "rodou a copia num tmpfs noexec"; fi
echo "ok"

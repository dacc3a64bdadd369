#!/usr/bin/env bash
# Installs every Debian package the project needs, only those missing.
# Safe to run repeatedly; `make run` and `make test` call it first; with the
# argument "fuzz" it adds what `make fuzz` needs, with "windows" the cross
# compiler, wine and the tools to build libraries from Debian's sources.
set -euo pipefail

PACOTES=(
  build-essential cmake ninja-build pkg-config git ca-certificates
  libgtest-dev libgmock-dev
  libcurl4-openssl-dev libssl-dev libsodium-dev zlib1g-dev libzstd-dev
  libpng-dev libjpeg-dev libwebp-dev
  nlohmann-json3-dev libcpp-httplib-dev
  libsecret-1-dev gnome-keyring dbus dbus-x11 libsecret-tools libglib2.0-bin
  libgtk-3-dev libwebkit2gtk-4.1-dev webkit2gtk-driver
  # libglvnd's vendor interface and the EGL headers, for the launcher's EGL without a GPU.
  libglvnd-core-dev libegl-dev
  xvfb xauth x11-utils imagemagick
  # A headless Wayland session for the launcher's Wayland test.
  weston
  nodejs npm chromium
  curl openssl clang-format ccache
  dpkg-dev desktop-file-utils appstream
  # A FUSE filesystem without the exclusive rename, for the player's copy tests.
  bindfs
)
# `make fuzz` only: libFuzzer with its runtimes and the symbolizer. clang 14
# cannot compile libstdc++ 12's std::source_location; clang 16 can.
if [[ "${1:-}" == "fuzz" ]]; then
  PACOTES+=(clang-16 libclang-rt-16-dev llvm-16)
fi
# `make windows` and its tests: mingw-w64 with the POSIX thread model, the
# mingw zlib, wine to run the tests, dpkg-dev for `apt-get source`, autotools
# for libsodium (its Debian source has no configure script).
if [[ "${1:-}" == "windows" ]]; then
  PACOTES+=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix libz-mingw-w64-dev wine wine64 dpkg-dev
    autoconf automake libtool)
fi

faltando=()
for p in "${PACOTES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    faltando+=("$p")
  fi
done

# node and npm may come from outside Debian on some machines; keep those.
if command -v node >/dev/null && command -v npm >/dev/null; then
  filtrados=()
  for p in "${faltando[@]}"; do
    [[ "$p" == nodejs || "$p" == npm ]] || filtrados+=("$p")
  done
  faltando=("${filtrados[@]}")
fi

if ((${#faltando[@]})); then
  echo "instalando ${#faltando[@]} pacotes Debian que faltam (apt-get; minutos, conforme a rede): ${faltando[*]}"
  SUDO=""
  [[ $(id -u) -ne 0 ]] && SUDO=sudo
  echo "apt-get update: as listas de pacotes"
  $SUDO apt-get update -qq
  # One line per package unpacked and set up: the progress of a long install.
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${faltando[@]}"
fi

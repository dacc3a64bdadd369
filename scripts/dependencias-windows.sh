#!/usr/bin/env bash
# Builds, for Windows x86-64 with mingw-w64, the libraries that Debian ships
# no mingw package of, from Debian's own source packages, into a cache outside
# the clone: ${XDG_CACHE_HOME:-~/.cache}/orvan/windows/<key>/prefixo, where the
# key digests this script, the toolchain file, the cross compiler's version and
# the Debian versions the sources come from. A second clone (or CI on the same
# machine) reuses it; a changed key builds a new one. The build runs in a
# scratch folder under a lock and is moved into place whole, so a cut build
# never leaves a half prefix under the key.
#   libsodium   apt-get source libsodium, autotools --host
#   libcurl     apt-get source curl, CMake, TLS through Schannel, zlib
#   libzstd     apt-get source libzstd, CMake (build/cmake), static, no legacy formats
#   GoogleTest  the sources libgtest-dev installs in /usr/src/googletest
#   nlohmann-json (header-only) copied from /usr/include
#   cpp-httplib  its header-only form, from apt-get source cpp-httplib
# zlib comes from Debian's libz-mingw-w64-dev (scripts/instalar-pacotes.sh windows).
# `--prefixo` prints the prefix folder for the present key and builds nothing.
set -euo pipefail

RAIZ=$(cd "$(dirname "$0")/.." && pwd)
ALVO=x86_64-w64-mingw32
CADEIA="$RAIZ/cmake/mingw-w64.cmake"
JOBS=${JOBS:-$(nproc)}

chave() {
  {
    cat "$0" "$CADEIA"
    $ALVO-g++-posix --version 2>/dev/null | head -n1
    dpkg-query -W -f='${Package} ${Version}\n' libsodium-dev libcurl4-openssl-dev libcpp-httplib-dev \
      googletest nlohmann-json3-dev libz-mingw-w64-dev libzstd-dev 2>/dev/null
  } | sha256sum | cut -c1-16
}
CACHE="${XDG_CACHE_HOME:-$HOME/.cache}/orvan/windows"
FINAL="$CACHE/$(chave)"
if [[ "${1:-}" == "--prefixo" ]]; then
  echo "$FINAL/prefixo"
  exit 0
fi
mkdir -p "$CACHE"
exec 9>"$CACHE/.trava"
flock 9
if [[ -f "$FINAL/prefixo/.completo" ]]; then
  exit 0
fi
echo "windows: bibliotecas de Windows a partir das fontes do Debian, uma vez por chave (~6 min em 2 nucleos)"
PASTA="$CACHE/.montando-$(basename "$FINAL")"
PREFIXO="$PASTA/prefixo"
FONTES="$PASTA/fontes"
mkdir -p "$PREFIXO/include" "$PREFIXO/lib" "$FONTES"

SUDO=""
[[ $(id -u) -ne 0 ]] && SUDO=sudo

# A deb-src entry for each deb entry of the installed suites, so `apt-get
# source` fetches exactly the versions Debian built the Linux packages from.
fontes_do_debian() {
  if apt-cache showsrc libsodium >/dev/null 2>&1 && [[ -n "$(apt-cache showsrc libsodium 2>/dev/null)" ]]; then
    return
  fi
  local destino=/etc/apt/sources.list.d/orvan-fontes.sources
  if [[ -f /etc/apt/sources.list.d/debian.sources ]]; then
    sed -n 's/^Types: deb$/Types: deb-src/p; /^Types:/!p' /etc/apt/sources.list.d/debian.sources |
      $SUDO tee "$destino" >/dev/null
  else
    grep -h '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' |
      $SUDO tee /etc/apt/sources.list.d/orvan-fontes.list >/dev/null
  fi
  $SUDO apt-get update -qq
}

# Unpacks Debian's source of $1 into $FONTES/$1 (once).
fonte() {
  local pacote=$1
  if [[ ! -d "$FONTES/$pacote" ]]; then
    fontes_do_debian
    local tmp="$FONTES/.baixando-$pacote"
    rm -rf "$tmp" && mkdir -p "$tmp"
    # The newest source first; a mirror that lacks it (a security update's
    # source not yet mirrored) gets the next version apt knows, said aloud.
    if ! (cd "$tmp" && apt-get source -qq "$pacote" >/dev/null 2>&1); then
      local v
      for v in $(apt-cache showsrc --only-source "$pacote" 2>/dev/null | sed -n 's/^Version: //p'); do
        rm -rf "$tmp" && mkdir -p "$tmp"
        if (cd "$tmp" && apt-get source -qq "$pacote=$v" >/dev/null 2>&1); then
          echo "windows: $pacote: a fonte mais nova nao baixou; usando a $v" >&2
          break
        fi
      done
    fi
    local dir
    dir=$(find "$tmp" -mindepth 1 -maxdepth 1 -type d | head -n1)
    mv "$dir" "$FONTES/$pacote"
    rm -rf "$tmp"
  fi
  echo "$FONTES/$pacote"
}

feito() { [[ -f "$PREFIXO/.$1" ]]; }
marcar() { touch "$PREFIXO/.$1"; }

if ! feito cabecalhos; then
  cp -r /usr/include/nlohmann "$PREFIXO/include/"
  marcar cabecalhos
fi

# Debian's /usr/include/httplib.h only declares what its shared library
# holds; the source package has the whole header-only library.
if ! feito httplib; then
  src=$(fonte cpp-httplib)
  cp "$src/httplib.h" "$PREFIXO/include/"
  marcar httplib
fi

if ! feito libsodium; then
  echo "windows: libsodium"
  src=$(fonte libsodium)
  # Debian's source carries no configure script; the config.sub it has knows mingw.
  [[ -x "$src/configure" ]] || (cd "$src" && DO_NOT_UPDATE_CONFIG_SCRIPTS=1 ./autogen.sh -s >/dev/null 2>&1)
  rm -rf "$PASTA/obj/libsodium" && mkdir -p "$PASTA/obj/libsodium"
  (cd "$PASTA/obj/libsodium" &&
    "$src/configure" --host=$ALVO --prefix="$PREFIXO" \
      --disable-shared --enable-static --disable-dependency-tracking --with-pic=no -q >/dev/null &&
    make -s -j"$JOBS" >/dev/null && make -s install >/dev/null)
  marcar libsodium
fi

if ! feito libcurl; then
  echo "windows: libcurl (Schannel)"
  src=$(fonte curl)
  cmake -S "$src" -B "$PASTA/obj/curl" -G "Unix Makefiles" -DCMAKE_TOOLCHAIN_FILE="$CADEIA" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$PREFIXO" -DCMAKE_PREFIX_PATH="$PREFIXO" \
    -DBUILD_SHARED_LIBS=OFF -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DHTTP_ONLY=ON \
    -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DCURL_USE_LIBSSH2=OFF -DUSE_LIBIDN2=OFF -DUSE_NGHTTP2=OFF \
    -DCURL_USE_LIBPSL=OFF -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DCURL_ZLIB=ON -DENABLE_MANUAL=OFF \
    -DCURL_DISABLE_LDAP=ON -DENABLE_UNIX_SOCKETS=OFF -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none >/dev/null
  cmake --build "$PASTA/obj/curl" -j"$JOBS" >/dev/null
  cmake --install "$PASTA/obj/curl" >/dev/null
  marcar libcurl
fi

# The patches' codec. Only the library: the command-line programs and the
# readers of pre-1.0 formats are left out.
if ! feito libzstd; then
  echo "windows: libzstd"
  src=$(fonte libzstd)
  cmake -S "$src/build/cmake" -B "$PASTA/obj/zstd" -G "Unix Makefiles" -DCMAKE_TOOLCHAIN_FILE="$CADEIA" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$PREFIXO" -DZSTD_BUILD_STATIC=ON -DZSTD_BUILD_SHARED=OFF \
    -DZSTD_BUILD_PROGRAMS=OFF -DZSTD_BUILD_TESTS=OFF -DZSTD_BUILD_CONTRIB=OFF -DZSTD_LEGACY_SUPPORT=OFF \
    -DZSTD_MULTITHREAD_SUPPORT=OFF >/dev/null
  cmake --build "$PASTA/obj/zstd" -j"$JOBS" >/dev/null
  cmake --install "$PASTA/obj/zstd" >/dev/null
  marcar libzstd
fi

if ! feito googletest; then
  echo "windows: GoogleTest"
  cmake -S /usr/src/googletest -B "$PASTA/obj/googletest" -G "Unix Makefiles" -DCMAKE_TOOLCHAIN_FILE="$CADEIA" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$PREFIXO" -DBUILD_SHARED_LIBS=OFF \
    -Dgtest_disable_pthreads=OFF >/dev/null
  cmake --build "$PASTA/obj/googletest" -j"$JOBS" >/dev/null
  cmake --install "$PASTA/obj/googletest" >/dev/null
  marcar googletest
fi

# Into place whole; the scratch objects and sources are not kept.
rm -rf "$PASTA/obj" "$FONTES"
touch "$PREFIXO/.completo"
rm -rf "$FINAL"
mv "$PASTA" "$FINAL"

#!/usr/bin/env bash
# Prints the options of one sanitizer (asan, ubsan, tsan) as the runtime
# reads them: the lines of NAME.opcoes without comments, joined by ":", with
# @PASTA@ replaced by this folder (for suppression files).
set -euo pipefail
pasta=$(cd "$(dirname "$0")" && pwd)
sed -e 's/#.*//' -e 's/[[:space:]]*$//' -e '/^$/d' -e "s#@PASTA@#$pasta#g" "$pasta/${1:?asan, ubsan ou tsan}.opcoes" |
  paste -sd:

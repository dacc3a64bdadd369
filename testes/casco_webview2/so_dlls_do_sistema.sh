#!/usr/bin/env bash
# orvan-launcher.exe ($1) ships alone: every DLL it imports must be one that
# every Windows 10 has in System32. The list is ours, not Wine's System32,
# which also holds DLLs Windows does not ship (zlib1.dll among them).
set -euo pipefail
declare -A SISTEMA
for dll in advapi32 bcrypt crypt32 dwmapi gdi32 kernel32 msvcrt ole32 oleaut32 shcore shell32 shlwapi user32 winhttp ws2_32; do
  SISTEMA[$dll.dll]=1
done
falta=0
while read -r dll; do
  if [[ ! -v SISTEMA[${dll,,}] ]]; then
    echo "orvan-launcher.exe importa $dll, que nao e do sistema" >&2
    falta=1
  fi
done < <(x86_64-w64-mingw32-objdump -p "$1" | sed -n 's/^\s*DLL Name: //p')
exit $falta

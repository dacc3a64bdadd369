# Cross build for Windows x86-64 with Debian's mingw-w64, POSIX thread model
# (std::thread and std::mutex need it). Everything links statically, so each
# program is one .exe that needs only the DLLs Windows ships.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(_alvo x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_alvo}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_alvo}-g++-posix)
set(CMAKE_RC_COMPILER ${_alvo}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${_alvo})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Windows 10 APIs (the launcher's lowest system).
add_compile_definitions(_WIN32_WINNT=0x0A00 WINVER=0x0A00 UNICODE _UNICODE)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# mingw-w64 ships zlib both ways; the import library would need zlib1.dll.
set(ZLIB_USE_STATIC_LIBS ON)
# The libraries scripts/dependencias-windows.sh builds (ORVAN_PREFIXO_WINDOWS).
if(NOT ORVAN_PREFIXO_WINDOWS AND DEFINED ENV{ORVAN_PREFIXO_WINDOWS})
  set(ORVAN_PREFIXO_WINDOWS $ENV{ORVAN_PREFIXO_WINDOWS})
endif()
if(ORVAN_PREFIXO_WINDOWS)
  list(APPEND CMAKE_FIND_ROOT_PATH ${ORVAN_PREFIXO_WINDOWS})
  set(ENV{ORVAN_PREFIXO_WINDOWS} ${ORVAN_PREFIXO_WINDOWS})
endif()
# ctest runs the test programs under Wine in the tests' own prefix.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-de-teste.sh)

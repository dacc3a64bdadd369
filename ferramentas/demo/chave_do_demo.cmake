# The demo's key pair, made once per build folder by orvan-publicar, and the
# header that compiles its public key into the demo launchers.
#   cmake -DPUBLICAR=orvan-publicar -DPASTA=folder -P chave_do_demo.cmake
# A pair already in PASTA is kept (orvan-demo and launchers built earlier
# trust it); a half-made one (a file missing or empty) is made again.
set(_secreta "${PASTA}/demo.key")
set(_publica "${PASTA}/demo.pub")
file(MAKE_DIRECTORY "${PASTA}")
set(_chave "")
if(EXISTS "${_publica}" AND EXISTS "${_secreta}")
  file(READ "${_publica}" _chave)
  string(STRIP "${_chave}" _chave)
  file(SIZE "${_secreta}" _tamanho)
  if(_tamanho EQUAL 0)
    set(_chave "")
  endif()
endif()
if(NOT _chave MATCHES "^[0-9a-f]+$")
  file(REMOVE "${_secreta}" "${_publica}")
  execute_process(COMMAND "${PUBLICAR}" chave --saida "${_secreta}" OUTPUT_VARIABLE _saida RESULT_VARIABLE _r)
  string(REGEX MATCH "^[0-9a-f]+" _chave "${_saida}")
  if(NOT _r EQUAL 0 OR NOT _chave)
    message(FATAL_ERROR "orvan-publicar chave failed (${_r}): ${_saida}")
  endif()
  file(WRITE "${_publica}" "${_chave}\n")
endif()
# Rewritten only when it changes, so the launchers are not rebuilt for nothing.
file(CONFIGURE OUTPUT "${PASTA}/chave_publica_gerada.hpp"
     CONTENT "// Written by the build (ferramentas/demo/chave_do_demo.cmake): the demo's public key.\n#define ORVAN_CHAVE_PUBLICA \"${_chave}\"\n")

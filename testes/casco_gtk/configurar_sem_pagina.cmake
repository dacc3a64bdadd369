# Configures the project in a scratch folder with an empty page folder: the
# launcher must refuse to build without the page, unless the test page is
# asked for by name.
#   cmake -DFONTE=<source> -DRASCUNHO=<scratch folder> -P configurar_sem_pagina.cmake
file(REMOVE_RECURSE "${RASCUNHO}")
file(MAKE_DIRECTORY "${RASCUNHO}/dist_vazia")

function(configurar pasta resultado saida)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S "${FONTE}" -B "${RASCUNHO}/${pasta}" -DORVAN_TESTES=OFF
            "-DORVAN_PAGINA_DIST=${RASCUNHO}/dist_vazia" ${ARGN}
    RESULT_VARIABLE r OUTPUT_VARIABLE o ERROR_VARIABLE e)
  set(${resultado} "${r}" PARENT_SCOPE)
  string(REGEX REPLACE "[ \n]+" " " o "${o}${e}")  # CMake wraps its messages
  set(${saida} "${o}" PARENT_SCOPE)
endfunction()

configurar(sem_pagina r saida)
if(r EQUAL 0)
  message(FATAL_ERROR "configured without the page:\n${saida}")
endif()
if(NOT saida MATCHES "has no index.html" OR NOT saida MATCHES "ORVAN_PAGINA_DE_TESTE")
  message(FATAL_ERROR "failed without the expected message:\n${saida}")
endif()

configurar(pagina_de_teste r saida -DORVAN_PAGINA_DE_TESTE=ON)
if(NOT r EQUAL 0)
  message(FATAL_ERROR "the test page, asked for, did not configure:\n${saida}")
endif()
file(REMOVE_RECURSE "${RASCUNHO}")

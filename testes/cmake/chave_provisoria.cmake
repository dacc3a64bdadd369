# cmake -DFONTE=<repo> -DRASCUNHO=<scratch> -DPAGINA=<dist> -DPAGINA_DE_TESTE=<ON|OFF> -DGTK=<ON|OFF>
#       -P chave_provisoria.cmake
# Configures the project as a Release build with the placeholder key, once
# without and once with ORVAN_CHAVE_PROVISORIA_DE_PROPOSITO. The scratch
# configure takes the calling build's shell and page choices, so it needs no
# more than that build had (a build without GTK has no page to pack).
foreach(caso recusa aceita)
  set(pasta "${RASCUNHO}/${caso}")
  file(REMOVE_RECURSE "${pasta}")
  set(argumentos -S "${FONTE}" -B "${pasta}" -DCMAKE_BUILD_TYPE=Release -DORVAN_TESTES=OFF "-DORVAN_PAGINA_DIST=${PAGINA}"
                 "-DORVAN_PAGINA_DE_TESTE=${PAGINA_DE_TESTE}" "-DORVAN_CASCO_GTK=${GTK}")
  if(caso STREQUAL "aceita")
    list(APPEND argumentos -DORVAN_CHAVE_PROVISORIA_DE_PROPOSITO=ON)
  endif()
  execute_process(COMMAND "${CMAKE_COMMAND}" ${argumentos} RESULT_VARIABLE codigo OUTPUT_VARIABLE saida
                  ERROR_VARIABLE saida)
  file(REMOVE_RECURSE "${pasta}")
  string(REGEX REPLACE "[ \t\r\n]+" " " corrida "${saida}")  # CMake wraps long messages
  string(FIND "${corrida}" "ORVAN_CHAVE_PUBLICA is still the placeholder" achou)
  if(caso STREQUAL "recusa" AND (codigo EQUAL 0 OR achou EQUAL -1))
    message(FATAL_ERROR "a Release configure with the placeholder key did not fail with the message "
                        "(exit ${codigo}):\n${saida}")
  endif()
  if(caso STREQUAL "aceita" AND (NOT codigo EQUAL 0 OR NOT achou EQUAL -1))
    message(FATAL_ERROR "ORVAN_CHAVE_PROVISORIA_DE_PROPOSITO=ON did not let the configure through "
                        "(exit ${codigo}):\n${saida}")
  endif()
endforeach()

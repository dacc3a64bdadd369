# The Debian package of the launcher for Linux players (`make pacote`, CPack):
# the program, its EGL vendor without a GPU, its desktop entry, the icons in
# the hicolor sizes and the AppStream metadata. The dependencies come from
# dpkg-shlibdeps run on the installed program.
include(GNUInstallDirs)
# Installing (and so packing) builds nothing itself: `make pacote` builds the
# launcher first, so a package never waits for the whole tree and its tests.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

# The packaged program is the tree's launcher with its build settings, except
# that it always installs the game and replaces itself: the player's copy it
# makes of itself has to (the tree's own launcher may be built never to, as
# developers' builds on Linux are). Always the plain variant, never automation.
orvan_launcher_gtk(orvan-launcher-do-pacote variante_padrao SEM_TROCA OFF)
set_target_properties(orvan-launcher-do-pacote PROPERTIES OUTPUT_NAME orvan-launcher
                                                          RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/pacote/bin)
install(TARGETS orvan-launcher-do-pacote RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS orvan_egl_sem_gpu LIBRARY DESTINATION ${ORVAN_PASTA_PRIVADA})
install(FILES ${PROJECT_SOURCE_DIR}/src/casco_gtk/egl_sem_gpu/egl_sem_gpu.json DESTINATION ${ORVAN_PASTA_PRIVADA})
install(FILES ${PROJECT_SOURCE_DIR}/pacote/com.orvan.launcher.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
configure_file(${PROJECT_SOURCE_DIR}/pacote/com.orvan.launcher.metainfo.xml
               ${PROJECT_BINARY_DIR}/pacote/com.orvan.launcher.metainfo.xml @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/pacote/com.orvan.launcher.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(_icone "32x32=32x32" "128x128=128x128" "256x256=128x128@2x")
  string(REPLACE "=" ";" _partes "${_icone}")
  list(GET _partes 0 _tamanho)
  list(GET _partes 1 _arquivo)
  install(FILES ${PROJECT_SOURCE_DIR}/icons/${_arquivo}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${_tamanho}/apps RENAME com.orvan.launcher.png)
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orvan-launcher)
set(CPACK_PACKAGE_VENDOR "Orvan Online")
set(CPACK_PACKAGE_CONTACT "Orvan Online <suporte@orvanonline.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Sign in, keep Orvan Online up to date and start it")
set(CPACK_PACKAGE_DESCRIPTION
    "The launcher of the online game Orvan Online: signs the player in to the portal, keeps the game and itself "
    "up to date from a signed manifest and starts the game with a one-time ticket.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://portal.orvanonline.com")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded with dlopen on first use, so dpkg-shlibdeps cannot see it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcurl4 (>= 7.88)")
# The session is kept through the Secret Service; without one it lives only
# as long as the launcher runs.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gnome-keyring | kwalletmanager | keepassxc")
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/pacotes)
include(CPack)

if(ORVAN_TESTES)
  # Builds the package from this tree into a scratch folder, unpacks it,
  # validates what it installs and starts the unpacked launcher once.
  enable_testing()
  add_test(NAME PacoteDeb COMMAND bash ${PROJECT_SOURCE_DIR}/testes/pacote/conferir_pacote.sh ${PROJECT_BINARY_DIR})
  set_tests_properties(PacoteDeb PROPERTIES TIMEOUT 300)
endif()

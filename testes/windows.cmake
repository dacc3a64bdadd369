# Test sources the Windows build leaves out, relative to testes/. Each group
# needs support that exists only for POSIX so far; they run on Linux. Tests
# that run on both systems choose with #ifdef _WIN32 only where the systems'
# means differ (a crash's code, an error's words, how a file is held).
set(ORVAN_SO_POSIX
  # a child process: processo_filho_windows.cpp stands in for it
  apoio/processo_filho.cpp
  # raw sockets through the BSD calls (socket, poll, close)
  apoio/soquetes_crus.cpp
  # a folder made unwritable with permission bits or chattr +i
  apoio/pasta_sem_escrita.cpp
  # a certificate made with OpenSSL, which the Windows build does not link
  apoio/certificado_de_teste.cpp
  # chattr +i
  apoio/arquivo_imutavel.cpp
  # a D-Bus session with gnome-keyring
  apoio/chaveiro_privado.cpp
)
# Tests built on the support above or on POSIX calls of their own (fork,
# waitpid's status, signals, descriptors).
list(APPEND ORVAN_SO_POSIX
  atualizacao/cliente_de_atualizacao_teste.cpp
  atualizacao/execucao_teste.cpp
  atualizacao/ponta_a_ponta_teste.cpp
  atualizacao/publicar_teste.cpp
  # node and the S3-compatible server, and waitpid's status
  publicar/bucket_teste.cpp
  publicar/servidor_s3.cpp
  casco_sem_tela/comandos_teste.cpp
  casco_sem_tela/depois_de_teste.cpp
  casco_sem_tela/emitir_teste.cpp
  casco_sem_tela/encerrar_teste.cpp
  # the UI language from LANG in a child's environment; on Windows the
  # display language is set per run instead (testes/idioma_da_tela)
  configuracao/idioma_da_tela_teste.cpp
  configuracao/idioma_teste.cpp
  nucleo/iniciar_teste.cpp
  plataforma/espera_de_processo_teste.cpp
  # the player's copy of the launcher is made on Linux only
  plataforma/copia_do_programa_teste.cpp
  plataforma/inicio_solto_teste.cpp
  # the launcher's start-up variables are set by the GTK shell only
  plataforma/ambiente_dos_filhos_teste.cpp
  portal/conta_teste.cpp
  portal/ponta_a_ponta_teste.cpp
  portal/proxy_teste.cpp
  registro/panico_teste.cpp
  # the game's start through a descriptor (execveat) and the descriptors the
  # game inherits; on Windows the same start runs in jogo/jogar_teste.cpp
  plataforma/programa_aberto_teste.cpp
  # pictures encoded with libpng, libjpeg and libwebp, which have no mingw package here
  portal/arte_da_noticia_teste.cpp
  portal/imagens_de_teste.cpp
  portal/noticias_ponta_a_ponta_teste.cpp
  # the Google sign-in from end to end: the fake browser and the core in a
  # child process are written with POSIX calls
  google/ponta_a_ponta_teste.cpp
  # libcurl loaded on first use and the ELF dynamic section: Windows links libcurl
  plataforma/curl_tardio_teste.cpp
  portal/sem_libcurl_teste.cpp
  # the demo server and its tour (POSIX only for now)
  demo/passeio_teste.cpp
  demo/servidor_demo_teste.cpp
)

# make run   - installs what is missing, builds, starts the demo server and the demo launcher
# make test  - installs what is missing, builds, runs every test
# make build - builds only
# make formatar - rewrites C/C++ files to .clang-format
# make fuzz  - libFuzzer targets (clang, ASan+UBSan) for FUZZ_SEGUNDOS each (default 60); not part of test
# make sanitizers - the native tests without GTK under ASan+UBSan, the concurrency tests under TSan
# make fotos - the page's browser checks, saving the README's screenshots to docs/
# make pacote - the Linux launcher as a Debian package, build/pacotes/orvan-launcher_<version>_amd64.deb
# make windows - the Windows x86-64 programs and test programs (mingw-w64) in build-windows/

BUILD ?= build
JOBS ?= $(shell nproc)
# New build folders use Ninja. CMake's Makefiles start a library's files
# only once the libraries below it are built, which with the unity build's
# few large files per library left a core idle: make run's programs took
# 189 s cold against 136 s with Ninja. CMake reads this only when it creates
# a build folder; one made earlier with another generator keeps it.
export CMAKE_GENERATOR ?= Ninja
CMAKE_FLAGS ?=
# CI: warnings are errors, at Release's optimisation level so that warnings
# only the optimiser finds fail CI too, with assertions kept (no NDEBUG).
ifeq ($(CI),true)
  CMAKE_FLAGS += -DORVAN_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O3 -g" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O3 -g"
endif

.PHONY: pacote run test build instalar pagina conferir formatar testes-nativos testes-pagina clean fuzz sanitizers \
  fotos windows testes-windows sanitizers-asan sanitizers-tsan

# Sanitizer and fuzz builds: own build folders, never the normal one.
FUZZ_BUILD ?= build-fuzz
FUZZ_SEGUNDOS ?= 60
export FUZZ_SEGUNDOS
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
SANITIZADORES := $(CURDIR)/scripts/sanitizadores
SEM_GTK := -DORVAN_CASCO_GTK=OFF -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS=-O1 -DCMAKE_C_FLAGS=-O1
# The concurrency tests: the run time, the vault, the splash hand-over, the update lock, play and its watch,
# the Google sign-in's wait and cancellation.
TSAN_PROGRAMAS := teste_nucleo teste_portal teste_splash teste_casco_sem_tela teste_atualizacao teste_jogo teste_google
TSAN_TESTES := ^(Execucao|CofreTeste|Splash|Troca|EsperaDaTroca|Vigia|Jogar|Entrada|CancelarDepoisDoCodigo|Ouvinte)\.|^cofre_servico_de_segredos$$

# The npm trees: the page's, and the S3-compatible server of the publisher's tests.
ARVORES_NPM := pagina testes/publicar/servidor_s3

instalar:
	@bash scripts/instalar-pacotes.sh
	@for arvore in $(ARVORES_NPM); do \
	  if [ -f $$arvore/package-lock.json ]; then \
	    if [ ! -d $$arvore/node_modules ] || [ $$arvore/package-lock.json -nt $$arvore/node_modules/.package-lock.json ]; then \
	      echo "npm ci: os pacotes de $$arvore ($$arvore/package-lock.json) em $$arvore/node_modules"; \
	      (cd $$arvore && npm ci --no-audit --no-fund) || exit 1; \
	    fi; \
	  fi; \
	done

pagina: instalar
	@if [ -f pagina/package.json ]; then cd pagina && npm run --silent build; fi

build: pagina
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

# The launcher as a .deb (cmake/pacote.cmake): builds only the launcher, then packs it.
pacote: pagina
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS) --target orvan-launcher-do-pacote
	cd $(BUILD) && cpack -G DEB

# Formatting and the direction of dependencies between source folders.
conferir: instalar
	@bash scripts/conferir-formato.sh
	@bash scripts/conferir-dependencias.sh

formatar:
	@bash scripts/conferir-formato.sh --corrigir

testes-nativos: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

testes-pagina: pagina
	@if [ -f pagina/package.json ]; then cd pagina && npm run --silent test:unit && npm run --silent test:browser; fi

test: conferir testes-nativos testes-pagina testes-windows

# The README's screenshots of the sign-in and main screens and of a download, taken by the
# browser checks with the scripted bridge.
fotos: pagina
	mkdir -p docs
	cd pagina && ORVAN_FOTOS=$(CURDIR)/docs npm run --silent test:browser

# The demo launcher against orvan-demo (scripts/demo.sh), built in $(BUILD)
# with the demo's settings and key pair; under Xvfb with a scripted tour when
# there is no display. The demo's ports are compiled into its launcher.
ORVAN_DEMO_PORTA_PORTAL ?= 27610
ORVAN_DEMO_PORTA_ATUALIZACAO ?= 27611
run:
	@bash scripts/plano-do-run.sh $(BUILD)
	@$(MAKE) --no-print-directory pagina
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS) -DORVAN_DEMO_PORTA_PORTAL=$(ORVAN_DEMO_PORTA_PORTAL) \
	  -DORVAN_DEMO_PORTA_ATUALIZACAO=$(ORVAN_DEMO_PORTA_ATUALIZACAO)
	@JOBS=$(JOBS) bash scripts/demo.sh $(BUILD)

fuzz:
	@bash scripts/instalar-pacotes.sh fuzz
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_C_COMPILER=clang-16 -DCMAKE_CXX_COMPILER=clang++-16 \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVAN_FUZZ=ON -DORVAN_SANITIZAR=address,undefined \
	  -DORVAN_TESTES=OFF -DORVAN_CASCO_GTK=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target orvan_fuzz
	bash fuzz/rodar.sh $(FUZZ_BUILD)

# Options of each sanitizer in scripts/sanitizadores/*.opcoes (one per line, commented).
# Without -Werror: warnings are the normal build's job, and GCC 12.2 warns falsely
# (-Wmaybe-uninitialized in <regex>, GCC bug 105562) under sanitizer instrumentation.
# Both halves run and report even when the first fails; the target fails if either does.
sanitizers:
	@bash scripts/instalar-pacotes.sh
	@falhou=0; $(MAKE) --no-print-directory sanitizers-asan || falhou=1; \
	  $(MAKE) --no-print-directory sanitizers-tsan || falhou=1; exit $$falhou

sanitizers-asan:
	cmake -S . -B $(ASAN_BUILD) $(SEM_GTK) -DORVAN_SANITIZAR=address,undefined
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=$$(bash $(SANITIZADORES)/opcoes.sh asan) \
	  UBSAN_OPTIONS=$$(bash $(SANITIZADORES)/opcoes.sh ubsan) ctest --output-on-failure -j $(JOBS)

sanitizers-tsan:
	cmake -S . -B $(TSAN_BUILD) $(SEM_GTK) -DORVAN_SANITIZAR=thread
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target $(TSAN_PROGRAMAS)
	cd $(TSAN_BUILD) && TSAN_OPTIONS=$$(bash $(SANITIZADORES)/opcoes.sh tsan) \
	  ctest --output-on-failure -j $(JOBS) -R '$(TSAN_TESTES)'

# Windows: own build folder and configure; the libraries without a mingw
# package are built once per key from Debian's sources into a cache outside
# the clone (scripts/dependencias-windows.sh says where and by what key).
# Optimised without -g (a static .exe with debug data is ten times larger),
# assertions kept as in CI.
WINDOWS_BUILD ?= build-windows
windows: pagina
	@bash scripts/instalar-pacotes.sh windows
	@bash scripts/dependencias-windows.sh
	cmake -S . -B $(WINDOWS_BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
	  -DORVAN_PREFIXO_WINDOWS=$$(bash scripts/dependencias-windows.sh --prefixo) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 \
	  $(if $(filter true,$(CI)),-DORVAN_WERROR=ON)
	cmake --build $(WINDOWS_BUILD) -j $(JOBS)

# The Windows test programs under Wine, in a private prefix in $(WINDOWS_BUILD).
testes-windows: windows
	bash scripts/testes-windows.sh $(WINDOWS_BUILD)

clean:
	rm -rf $(BUILD)

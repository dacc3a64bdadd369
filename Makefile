# make run   - installs what is missing, builds, starts the launcher
# make test  - installs what is missing, builds, runs every test
# make build - builds only
# make formatar - rewrites C/C++ files to .clang-format

BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
# CI: warnings are errors, at Release's optimisation level so that warnings
# only the optimiser finds fail CI too, with assertions kept (no NDEBUG).
ifeq ($(CI),true)
  CMAKE_FLAGS += -DORVAN_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O3 -g" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O3 -g"
endif

.PHONY: run test build instalar pagina conferir formatar testes-nativos testes-pagina clean

instalar:
	@bash scripts/instalar-pacotes.sh
	@if [ -f pagina/package-lock.json ]; then \
	  if [ ! -d pagina/node_modules ] || [ pagina/package-lock.json -nt pagina/node_modules/.package-lock.json ]; then \
	    cd pagina && npm ci --no-audit --no-fund; \
	  fi; \
	fi

pagina: instalar
	@if [ -f pagina/package.json ]; then cd pagina && npm run --silent build; fi

build: pagina
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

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

test: conferir testes-nativos testes-pagina

run: build
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ]; then \
	  echo "sem tela: abrindo sob Xvfb"; xvfb-run -a -s "-screen 0 1920x1080x24" $(BUILD)/bin/orvan-launcher; \
	else \
	  $(BUILD)/bin/orvan-launcher; \
	fi

clean:
	rm -rf $(BUILD)

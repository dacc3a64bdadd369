#pragma once
// A file seen as memory: a read-only mapping of a whole file, or a writable
// mapping of an open file. Pages are read from and written to the file by the
// system as they are touched, so a large file costs no buffer of its size.
#include <cstdint>
#include <filesystem>

#include "base/resultado.hpp"
#include "plataforma/arquivos.hpp"

namespace orvan::plataforma {

// Move-only; unmaps when it goes out of scope. An empty file maps to no
// memory (dados() is null, tamanho() is 0).
class Mapeamento {
 public:
  Mapeamento() = default;
  Mapeamento(Mapeamento&& outro) noexcept { tomar(outro); }
  Mapeamento& operator=(Mapeamento&& outro) noexcept {
    if (this != &outro) {
      desfazer();
      tomar(outro);
    }
    return *this;
  }
  Mapeamento(const Mapeamento&) = delete;
  Mapeamento& operator=(const Mapeamento&) = delete;
  ~Mapeamento() { desfazer(); }

  const uint8_t* dados() const { return dados_; }
  uint8_t* dados_para_escrever() { return escrita_ ? dados_ : nullptr; }  // null for a read-only mapping
  uint64_t tamanho() const { return tamanho_; }

  // Lets the system drop the pages of [inicio, inicio + tamanho) from this
  // process's memory: the data stays in the file (and in the system's cache)
  // and is read again when touched. Keeps a long pass over a big file from
  // growing the process's resident memory to the file's size.
  void soltar(uint64_t inicio, uint64_t tamanho);
  // Starts writing the changed pages to the file (a writable mapping only);
  // descarregar on the file then waits for them.
  Feito<> gravar();

 private:
  friend Resultado<Mapeamento> mapear_para_leitura(const std::filesystem::path& caminho);
  friend Resultado<Mapeamento> mapear_para_escrita(Arquivo arquivo, uint64_t tamanho);
  void desfazer();  // unmaps, if mapped
  void tomar(Mapeamento& outro) noexcept {
    dados_ = outro.dados_;
    tamanho_ = outro.tamanho_;
    escrita_ = outro.escrita_;
    outro.dados_ = nullptr;
    outro.tamanho_ = 0;
  }

  uint8_t* dados_ = nullptr;
  uint64_t tamanho_ = 0;
  bool escrita_ = false;
};

// The whole file at `caminho`, read-only (opened shared with every other
// access, closed again: the mapping keeps what it needs).
Resultado<Mapeamento> mapear_para_leitura(const std::filesystem::path& caminho);
// The first `tamanho` bytes of the open file, readable and writable; the file
// must already hold them (see reservar).
Resultado<Mapeamento> mapear_para_escrita(Arquivo arquivo, uint64_t tamanho);

// Sets the open file's size to `tamanho` with its space allocated on the
// disk, so that writing through a mapping never finds the disk full.
Feito<> reservar(Arquivo arquivo, uint64_t tamanho);

}  // namespace orvan::plataforma

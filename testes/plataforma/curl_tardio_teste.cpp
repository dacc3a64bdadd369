// libcurl loaded on first use: the executables do not name it among the
// libraries the dynamic loader maps at start, and without it every function
// fails the way libcurl reports failure.
#include <curl/curl.h>
#include <elf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "plataforma/curl_tardio.hpp"

namespace orvan {
namespace {

namespace fs = std::filesystem;

// The DT_NEEDED names of a 64-bit ELF file, from its dynamic section.
std::vector<std::string> bibliotecas_pedidas(const fs::path& programa) {
  std::ifstream f(programa, std::ios::binary);
  // Returns false on a short read. A failed read leaves the stream's failbit set, so later calls
  // fail too and leave their targets as they were; the zeroed structures below then match neither
  // SHT_DYNAMIC nor DT_NEEDED and are skipped.
  auto ler = [&](uint64_t onde, void* para, size_t quanto) {
    f.seekg(static_cast<std::streamoff>(onde));
    return static_cast<bool>(f.read(static_cast<char*>(para), static_cast<std::streamsize>(quanto)));
  };
  Elf64_Ehdr cabeca;
  // The class byte is looked at last because it means something only once the whole header was
  // read and the magic matched.
  if (!ler(0, &cabeca, sizeof cabeca) || std::memcmp(cabeca.e_ident, ELFMAG, SELFMAG) != 0 ||
      cabeca.e_ident[EI_CLASS] != ELFCLASS64) {
    ADD_FAILURE() << programa << " nao e um ELF de 64 bits";
    return {};
  }
  // The step between section headers is the size the file states, not sizeof(Elf64_Shdr), as the
  // format asks.
  auto secao = [&](size_t i) {
    Elf64_Shdr s{};
    ler(cabeca.e_shoff + i * cabeca.e_shentsize, &s, sizeof s);
    return s;
  };
  std::vector<std::string> nomes;
  for (size_t i = 0; i < cabeca.e_shnum; ++i) {
    Elf64_Shdr dinamica = secao(i);
    if (dinamica.sh_type != SHT_DYNAMIC) continue;
    // For a dynamic section, sh_link is the index of the string table its names live in.
    Elf64_Shdr textos = secao(dinamica.sh_link);
    std::string tabela(textos.sh_size, '\0');
    ler(textos.sh_offset, tabela.data(), tabela.size());
    for (size_t n = 0; n < dinamica.sh_size / sizeof(Elf64_Dyn); ++n) {
      Elf64_Dyn d{};
      ler(dinamica.sh_offset + n * sizeof d, &d, sizeof d);
      // d_val is an offset into that table, not a pointer. The bound rejects offsets past its end,
      // and c_str() gives a final NUL even to a table that lacks one.
      if (d.d_tag == DT_NEEDED && d.d_un.d_val < tabela.size()) nomes.emplace_back(tabela.c_str() + d.d_un.d_val);
    }
  }
  return nomes;
}

TEST(CurlTardio, OsExecutaveisNaoPedemALibcurlAoCarregador) {
  std::vector<std::string> programas{"orvan-nucleo"};
#ifdef ORVAN_COM_LAUNCHER
  programas.push_back("orvan-launcher");
#endif
  for (const auto& programa : programas) {
    auto nomes = bibliotecas_pedidas(fs::path(ORVAN_BIN) / programa);
    // Guards the loop below: a parser that found no names would otherwise let it pass without
    // checking anything.
    EXPECT_NE(std::find(nomes.begin(), nomes.end(), "libc.so.6"), nomes.end()) << programa;
    for (const auto& nome : nomes) EXPECT_EQ(nome.find("libcurl"), std::string::npos) << programa << ": " << nome;
  }
}

TEST(CurlTardio, SemABibliotecaCadaFuncaoFalhaComoALibcurl) {
  // Declared first and alive until the test ends, so the curl calls below run with a library name
  // that cannot be loaded.
  plataforma::OutraBibliotecaCurl ausente("libcurl-que-nao-existe.so.4");
  EXPECT_FALSE(plataforma::curl_carregada());

  EXPECT_EQ(curl_global_init(CURL_GLOBAL_DEFAULT), CURLE_FAILED_INIT);
  EXPECT_EQ(curl_easy_init(), nullptr);
  // A loaded libcurl answers a null handle here with CURLE_BAD_FUNCTION_ARGUMENT, so
  // CURLE_FAILED_INIT shows that the call never got that far.
  EXPECT_EQ(curl_easy_setopt(nullptr, CURLOPT_URL, "http://127.0.0.1/"), CURLE_FAILED_INIT);
  EXPECT_EQ(curl_easy_perform(nullptr), CURLE_FAILED_INIT);
  long status = 0;
  EXPECT_EQ(curl_easy_getinfo(nullptr, CURLINFO_RESPONSE_CODE, &status), CURLE_FAILED_INIT);
  EXPECT_EQ(curl_slist_append(nullptr, "Accept: */*"), nullptr);
  int tamanho = 0;
  EXPECT_EQ(curl_easy_unescape(nullptr, "a%20b", 5, &tamanho), nullptr);
  EXPECT_EQ(curl_url(), nullptr);
  EXPECT_EQ(curl_url_dup(nullptr), nullptr);
  EXPECT_EQ(curl_url_set(nullptr, CURLUPART_URL, "http://127.0.0.1/", 0), CURLUE_BAD_HANDLE);
  char* parte = nullptr;
  EXPECT_EQ(curl_url_get(nullptr, CURLUPART_URL, &parte, 0), CURLUE_BAD_HANDLE);
  // The output pointer stays null, so a caller that frees it regardless passes null to curl_free.
  EXPECT_EQ(parte, nullptr);
  // What a caller logs says why, naming the library.
  EXPECT_NE(std::string(curl_easy_strerror(CURLE_FAILED_INIT)).find("libcurl-que-nao-existe.so.4"), std::string::npos);
  EXPECT_NE(std::string(curl_url_strerror(CURLUE_BAD_HANDLE)).find("libcurl-que-nao-existe.so.4"), std::string::npos);
  // The releasing functions take what the others gave: nothing.
  curl_easy_cleanup(nullptr);
  // These functions return nothing to compare; coming back without a crash is the whole check.
  curl_easy_reset(nullptr);
  curl_slist_free_all(nullptr);
  curl_url_cleanup(nullptr);
  curl_free(nullptr);
}

}  // namespace
}  // namespace orvan

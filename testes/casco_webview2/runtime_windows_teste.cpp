// The built-in route's search for the runtime: versions, the registry values
// in the 32-bit view (written by the test under its own key), the version
// folders with or without the runtime's DLL, and a fixed-version folder.
#include <gtest/gtest.h>
#include <windows.h>

#include "apoio/pasta_temporaria.hpp"
#include "casco_webview2/runtime.hpp"

namespace w = orvan::casco_webview2;
namespace fs = std::filesystem;
using orvan::teste::PastaTemporaria;

namespace {

constexpr wchar_t kChave[] = L"Software\\OrvanTesteDoRuntime\\";

// The test's own registry key, per machine and per user, gone at the end.
class RegistroDeTeste {
 public:
  RegistroDeTeste() { limpar(); }
  ~RegistroDeTeste() { limpar(); }
  void gravar(HKEY raiz, const w::Canal& canal, const std::wstring& valor) {
    HKEY k = nullptr;
    const std::wstring caminho = std::wstring(kChave) + canal.codigo;
    ASSERT_EQ(
        ::RegCreateKeyExW(raiz, caminho.c_str(), 0, nullptr, 0, KEY_SET_VALUE | KEY_WOW64_32KEY, nullptr, &k, nullptr),
        ERROR_SUCCESS);
    ::RegSetValueExW(k, L"EBWebView", 0, REG_SZ, reinterpret_cast<const BYTE*>(valor.c_str()),
                     static_cast<DWORD>((valor.size() + 1) * sizeof(wchar_t)));
    ::RegCloseKey(k);
  }
  w::OndeProcurar onde() const { return {{HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}, kChave}; }

 private:
  static void limpar() {
    for (HKEY raiz : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
      HKEY software = nullptr;
      if (::RegOpenKeyExW(raiz, L"Software", 0, KEY_ALL_ACCESS | KEY_WOW64_32KEY, &software) != ERROR_SUCCESS) continue;
      ::RegDeleteTreeW(software, L"OrvanTesteDoRuntime");
      ::RegCloseKey(software);
    }
  }
};

// A version folder as an installer leaves it; `com_dll` false for one whose
// files are gone.
fs::path instalar(const PastaTemporaria& raiz, const std::string& nome, bool com_dll = true) {
  const fs::path pasta = raiz / nome;
  fs::create_directories(pasta);
  if (com_dll) orvan::teste::gravar_arquivo(w::dll_do_runtime(pasta), "MZ");
  return pasta;
}

const w::Canal& canal(const char* nome) {
  for (const auto& c : w::kCanais)
    if (std::string(c.nome) == nome) return c;
  throw std::logic_error(nome);
}

}  // namespace

TEST(VersaoDoRuntime, LeituraComparacaoENomeDaPasta) {
  EXPECT_EQ(w::ler_versao("94.0.992.31"), (w::Versao{94, 0, 992, 31}));
  for (const char* ruim : {"", "94.0.992", "94.0.992.31.1", "a.0.0.0", "1..2.3", "94.0.992.31 ", "-1.0.0.0",
                           "1234567890.0.0.0", "94.0.992.3x"})
    EXPECT_FALSE(w::ler_versao(ruim)) << ruim;

  EXPECT_TRUE(w::antiga(*w::ler_versao("94.0.992.30")));
  EXPECT_TRUE(w::antiga(*w::ler_versao("93.999.99999.99999")));
  EXPECT_FALSE(w::antiga(*w::ler_versao(w::kVersaoMinima)));
  EXPECT_FALSE(w::antiga(*w::ler_versao("100.0.0.0")));  // numbers, not text: "100" < "94" as text

  EXPECT_EQ(w::versao_no_nome("131.0.2903.99"), "131.0.2903.99");
  EXPECT_EQ(w::versao_no_nome("Microsoft.WebView2.FixedVersionRuntime.131.0.2903.99.x64"), "131.0.2903.99");
  EXPECT_FALSE(w::versao_no_nome("Microsoft.WebView2.FixedVersionRuntime.x64"));
  EXPECT_FALSE(w::versao_no_nome("runtime.1.2.3"));
}

// Channels in order, per machine before per user; a value that is not a
// version folder holding the DLL is passed over; an old one is refused and
// named when nothing newer is there.
TEST(ProcurarRuntime, PeloRegistroNaOrdemDosCanais) {
  PastaTemporaria raiz;
  RegistroDeTeste registro;
  const auto sem_pasta_fixa = std::optional<fs::path>();

  auto nada = w::procurar_runtime(sem_pasta_fixa, registro.onde());
  ASSERT_FALSE(nada);
  EXPECT_EQ(nada.erro(), w::kSemRuntime);

  registro.gravar(HKEY_LOCAL_MACHINE, canal("Stable"), (raiz / "131.0.2903.99").wstring() + L"-nao");
  registro.gravar(HKEY_CURRENT_USER, canal("Stable"), L"relativa\\131.0.2903.99");
  registro.gravar(HKEY_LOCAL_MACHINE, canal("Beta"), instalar(raiz, "132.0.1.1", false).wstring());  // no DLL
  registro.gravar(HKEY_CURRENT_USER, canal("Beta"), instalar(raiz, "131.0.2903").wstring());         // 3 parts
  registro.gravar(HKEY_LOCAL_MACHINE, canal("Dev"), instalar(raiz, "93.0.961.52").wstring());
  registro.gravar(HKEY_CURRENT_USER, canal("Dev"), instalar(raiz, "90.0.818.66").wstring());
  auto velha = w::procurar_runtime(sem_pasta_fixa, registro.onde());
  ASSERT_FALSE(velha);
  EXPECT_EQ(velha.erro(), w::texto_do_runtime_antigo("93.0.961.52"));

  registro.gravar(HKEY_CURRENT_USER, canal("Canary"), instalar(raiz, "133.0.3000.1").wstring() + L"\\");
  auto canary = w::procurar_runtime(sem_pasta_fixa, registro.onde());
  ASSERT_TRUE(canary) << canary.erro();
  EXPECT_EQ(canary->canal, "Canary");
  EXPECT_EQ(canary->versao, "133.0.3000.1");
  EXPECT_EQ(canary->pasta, raiz / "133.0.3000.1");
  EXPECT_EQ(canary->tipo, 0);

  registro.gravar(HKEY_CURRENT_USER, canal("Stable"), instalar(raiz, "120.0.2210.91").wstring());
  auto stable = w::procurar_runtime(sem_pasta_fixa, registro.onde());
  ASSERT_TRUE(stable) << stable.erro();
  EXPECT_EQ(stable->canal, "Stable");
  EXPECT_EQ(stable->versao, "120.0.2210.91");

  registro.gravar(HKEY_LOCAL_MACHINE, canal("Stable"), instalar(raiz, "121.0.2277.83").wstring());
  auto da_maquina = w::procurar_runtime(sem_pasta_fixa, registro.onde());
  ASSERT_TRUE(da_maquina) << da_maquina.erro();
  EXPECT_EQ(da_maquina->versao, "121.0.2277.83");
}

// WEBVIEW2_BROWSER_EXECUTABLE_FOLDER's folder wins over the registry; its
// version comes from its name when the name has one.
TEST(ProcurarRuntime, PastaFixa) {
  PastaTemporaria raiz;
  RegistroDeTeste registro;
  registro.gravar(HKEY_CURRENT_USER, canal("Stable"), instalar(raiz, "131.0.2903.99").wstring());

  const fs::path fixa = instalar(raiz, "Microsoft.WebView2.FixedVersionRuntime.128.0.2739.79.x64");
  auto achado = w::procurar_runtime(fixa, registro.onde());
  ASSERT_TRUE(achado) << achado.erro();
  EXPECT_EQ(achado->canal, "fixo");
  EXPECT_EQ(achado->versao, "128.0.2739.79");
  EXPECT_EQ(achado->tipo, 1);
  EXPECT_EQ(achado->pasta, fixa);

  auto sem_nome = w::procurar_runtime(instalar(raiz, "meu-webview"), registro.onde());
  ASSERT_TRUE(sem_nome) << sem_nome.erro();
  EXPECT_EQ(sem_nome->versao, "desconhecida");

  auto velha = w::procurar_runtime(instalar(raiz, "93.0.961.52"), registro.onde());
  ASSERT_FALSE(velha);
  EXPECT_EQ(velha.erro(), w::texto_do_runtime_antigo("93.0.961.52"));

  // No falling back to the registry: the variable says which runtime.
  EXPECT_FALSE(w::procurar_runtime(instalar(raiz, "vazia", false), registro.onde()));
  EXPECT_FALSE(w::procurar_runtime(fs::path("relativa"), registro.onde()));
}

TEST(ProcurarRuntime, LinhaDaRota) {
  w::Runtime r{"carregador embutido", "Stable", "131.0.2903.99", {}};
  EXPECT_EQ(w::linha_da_rota(r), "[janela] WebView2 pelo carregador embutido, canal Stable, versao 131.0.2903.99");
}

// orvan-publicar: makes the signing key pair and publishes a version into a
// folder that is then synced to the update bucket.
//
//   orvan-publicar chave --saida FILE
//   orvan-publicar publicar --chave FILE --versao TEXT --jogo PATH [--launcher PATH] [--serie N] --pasta DIR
//                           [--sem-remendos]
//
// Files are written in the order a reader must see them: exe/<sha256>, then
// manifest.json, then manifest.sig, and versao.json last. Each publication
// carries a serie above the folder's previous one (launchers refuse a lower
// one, so an old signed manifest cannot be replayed to them). Patches from the
// folder's previous executables to the new ones go under exe/ with them.
#include <sodium.h>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "plataforma/arquivos.hpp"
#include "remendos.hpp"

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

int uso() {
  std::cerr << "uso:\n"
               "  orvan-publicar chave --saida ARQUIVO\n"
               "  orvan-publicar publicar --chave ARQUIVO --versao TEXTO --jogo CAMINHO [--launcher CAMINHO] "
               "[--serie N] --pasta PASTA [--sem-remendos]\n";
  return 2;
}

[[noreturn]] void falhar(const std::string& texto) {
  std::cerr << "orvan-publicar: " << texto << "\n";
  std::exit(1);
}

std::string hex(const unsigned char* p, size_t n) {
  std::string s(2 * n + 1, '\0');
  sodium_bin2hex(s.data(), s.size(), p, n);
  s.pop_back();
  return s;
}

// Writes through a temporary file in the same folder, flushed, then renamed:
// the folder never shows a half-written file to the sync.
void gravar_atomico(const fs::path& destino, const std::string& dados) {
  namespace p = orvan::plataforma;
  const fs::path tmp = destino.string() + ".publicando";
  auto arquivo = p::abrir_para_gravar(tmp);
  if (!arquivo) falhar(arquivo.erro());
  auto escrito = p::escrever_tudo(*arquivo, dados);
  if (escrito) escrito = p::descarregar(*arquivo);
  (void)p::fechar(*arquivo);
  if (!escrito) falhar(tmp.string() + ": " + escrito.erro());
  if (auto r = p::renomear_sobre(tmp, destino); !r) falhar(r.erro());
  (void)p::descarregar_pasta(destino.parent_path());
}

std::string ler_tudo(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  if (!f) falhar(p.string() + ": " + std::strerror(errno));
  std::string s((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  if (f.bad()) falhar(p.string() + ": erro de leitura");
  return s;
}

std::string sha256(const std::string& dados) {
  unsigned char d[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(d, reinterpret_cast<const unsigned char*>(dados.data()), dados.size());
  return hex(d, sizeof d);
}

// --nome valor pairs after the subcommand.
std::map<std::string, std::string> opcoes(int argc, char** argv, const std::vector<std::string>& conhecidas) {
  std::map<std::string, std::string> o;
  for (int i = 2; i < argc; i += 2) {
    std::string nome = argv[i];
    if (std::find(conhecidas.begin(), conhecidas.end(), nome) == conhecidas.end())
      falhar("opcao desconhecida: " + nome);
    if (i + 1 >= argc) falhar(nome + " sem valor");
    if (o.count(nome)) falhar(nome + " repetida");
    o[nome] = argv[i + 1];
  }
  return o;
}

int chave(int argc, char** argv) {
  auto o = opcoes(argc, argv, {"--saida"});
  if (!o.count("--saida")) return uso();
  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> publica{};
  std::array<unsigned char, crypto_sign_SECRETKEYBYTES> secreta{};
  crypto_sign_keypair(publica.data(), secreta.data());
  const fs::path saida = o["--saida"];
  namespace p = orvan::plataforma;
  // Never over an existing key, never readable by others, never through a link.
#ifdef _WIN32
  // CREATE_NEW opens no existing file and follows no link; the file takes
  // the folder's access list (the user's own profile keeps others out).
  auto aberto = p::criar_novo(saida);
  if (!aberto) falhar(aberto.erro());
  const p::Arquivo arquivo = *aberto;
#else
  int fd = ::open(saida.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) falhar(saida.string() + ": " + std::strerror(errno));
  ::fchmod(fd, 0600);  // whatever the umask
  const p::Arquivo arquivo = fd;
#endif
  std::string texto = hex(secreta.data(), secreta.size()) + "\n";
  sodium_memzero(secreta.data(), secreta.size());
  auto escrito = p::escrever_tudo(arquivo, texto);
  sodium_memzero(texto.data(), texto.size());
  if (escrito) escrito = p::descarregar(arquivo);
  (void)p::fechar(arquivo);
  if (!escrito) falhar(saida.string() + ": " + escrito.erro());
  std::cout << hex(publica.data(), publica.size()) << "\n";
  return 0;
}

struct ExePublicado {
  std::string nome, sha256;
  uint64_t tamanho;
};

ExePublicado publicar_exe(const fs::path& origem, const fs::path& pasta_exe) {
  std::string bytes = ler_tudo(origem);
  if (bytes.empty()) falhar(origem.string() + ": arquivo vazio");
  ExePublicado e{origem.filename().string(), sha256(bytes), bytes.size()};
  const fs::path destino = pasta_exe / e.sha256;
  std::error_code ec;
  // Content-addressed: an existing file of that name is only rewritten if it differs.
  if (!fs::exists(destino, ec) || sha256(ler_tudo(destino)) != e.sha256) gravar_atomico(destino, bytes);
  return e;
}

Json exe_json(const ExePublicado& e, const std::string& versao) {
  Json j = Json::object();
  j["versao"] = versao;
  j["nome"] = e.nome;
  j["sha256"] = e.sha256;
  j["tamanho"] = e.tamanho;
  return j;
}

// The serie of the manifest already in the folder: 0 when there is none, or
// when it was published without one.
uint64_t serie_da_pasta(const fs::path& pasta) {
  const fs::path manifesto = pasta / "manifest.json";
  std::error_code ec;
  if (!fs::exists(manifesto, ec)) {
    if (ec) falhar(manifesto.string() + ": " + ec.message());
    return 0;
  }
  Json j = Json::parse(ler_tudo(manifesto), nullptr, false);
  if (j.is_discarded() || !j.is_object()) falhar(manifesto.string() + ": ilegivel; sem a serie anterior nao publico");
  auto serie = j.find("serie");
  if (serie == j.end()) return 0;
  if (!serie->is_number_unsigned()) falhar(manifesto.string() + ": serie que nao e um inteiro sem sinal");
  return serie->get<uint64_t>();
}

uint64_t decimal(const std::string& texto, const std::string& opcao) {
  if (texto.empty() || texto.size() > 19 || texto.find_first_not_of("0123456789") != std::string::npos)
    falhar(opcao + " nao e um inteiro sem sinal: " + texto);
  return std::stoull(texto);
}

int publicar(int argc, char** argv) {
  // The one option without a value, taken out before the pairs are read.
  std::vector<char*> pares(argv, argv + argc);
  const auto sem =
      std::remove_if(pares.begin() + 2, pares.end(), [](char* a) { return std::string(a) == "--sem-remendos"; });
  const bool sem_remendos = sem != pares.end();
  pares.erase(sem, pares.end());
  argc = static_cast<int>(pares.size());
  argv = pares.data();
  auto o = opcoes(argc, argv, {"--chave", "--versao", "--jogo", "--launcher", "--serie", "--pasta"});
  for (const char* obrigatoria : {"--chave", "--versao", "--jogo", "--pasta"})
    if (!o.count(obrigatoria)) return uso();
  if (o["--versao"].empty()) falhar("--versao vazia");

  // Checked before anything is written: a refused publication leaves the folder as it was.
  const uint64_t anterior = serie_da_pasta(o["--pasta"]);
  if (anterior == UINT64_MAX) falhar("a serie da pasta ja esta no maximo");
  const uint64_t serie = o.count("--serie") ? decimal(o["--serie"], "--serie") : anterior + 1;
  if (serie <= anterior)
    falhar("--serie " + std::to_string(serie) + " nao passa da serie " + std::to_string(anterior) +
           " ja publicada na pasta");

  std::string texto_da_chave = ler_tudo(o["--chave"]);
  while (!texto_da_chave.empty() && std::isspace(static_cast<unsigned char>(texto_da_chave.back())))
    texto_da_chave.pop_back();
  std::array<unsigned char, crypto_sign_SECRETKEYBYTES> secreta{};
  size_t lidos = 0;
  const char* fim = nullptr;
  if (sodium_hex2bin(secreta.data(), secreta.size(), texto_da_chave.data(), texto_da_chave.size(), nullptr, &lidos,
                     &fim) != 0 ||
      lidos != secreta.size() || fim != texto_da_chave.data() + texto_da_chave.size())
    falhar(o["--chave"] + ": nao e uma chave de orvan-publicar chave");
  sodium_memzero(texto_da_chave.data(), texto_da_chave.size());
  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> publica{};
  crypto_sign_ed25519_sk_to_pk(publica.data(), secreta.data());

  const fs::path pasta = o["--pasta"];
  std::error_code ec;
  fs::create_directories(pasta / "exe", ec);
  if (ec) falhar((pasta / "exe").string() + ": " + ec.message());

  const std::string versao = o["--versao"];
  Json manifesto = Json::object();
  manifesto["formato"] = 1;
  manifesto["versao"] = versao;
  const ExePublicado jogo = publicar_exe(o["--jogo"], pasta / "exe");
  manifesto["exe"] = exe_json(jogo, versao);
  std::vector<std::string> novos{jogo.sha256};
  if (o.count("--launcher")) {
    const ExePublicado launcher = publicar_exe(o["--launcher"], pasta / "exe");
    manifesto["launcher"] = exe_json(launcher, versao);
    novos.push_back(launcher.sha256);
  }
  manifesto["serie"] = serie;
  if (!sem_remendos) {
    Json remendos = orvan::publicar::remendos_da_publicacao(pasta, novos, gravar_atomico,
                                                            [](const std::string& t) { std::cerr << t << "\n"; });
    if (!remendos.empty()) manifesto["remendos"] = std::move(remendos);
  }
  const std::string bytes = manifesto.dump(2) + "\n";

  std::array<unsigned char, crypto_sign_BYTES> assinatura{};
  crypto_sign_detached(assinatura.data(), nullptr, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                       secreta.data());
  sodium_memzero(secreta.data(), secreta.size());
  if (crypto_sign_verify_detached(assinatura.data(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                                  publica.data()) != 0)
    falhar("a assinatura feita nao confere");
  std::string base64(sodium_base64_ENCODED_LEN(assinatura.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(base64.data(), base64.size(), assinatura.data(), assinatura.size(), sodium_base64_VARIANT_ORIGINAL);
  base64.resize(std::strlen(base64.c_str()));

  gravar_atomico(pasta / "manifest.json", bytes);
  gravar_atomico(pasta / "manifest.sig", base64 + "\n");
  Json dica = Json::object();
  dica["manifesto_sha256"] = sha256(bytes);
  gravar_atomico(pasta / "versao.json", dica.dump() + "\n");

  std::cout << "publicado " << versao << " (serie " << serie << ") em " << pasta.string() << " (chave publica "
            << hex(publica.data(), publica.size()) << ")\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (sodium_init() < 0) falhar("libsodium nao iniciou");
  if (argc < 2) return uso();
  std::string sub = argv[1];
  if (sub == "chave") return chave(argc, argv);
  if (sub == "publicar") return publicar(argc, argv);
  return uso();
}

// orvan-publicar: makes the signing key pair and publishes a version into a
// folder or straight into the update bucket.
//
//   orvan-publicar chave --saida FILE
//   orvan-publicar publicar --chave FILE --versao TEXT --jogo PATH [--launcher PATH] [--serie N]
//                  (--pasta DIR | --destino s3://BUCKET/PREFIX/) [--nova-chave] [--simular]
//                  [--sem-remendos]
//   orvan-publicar limpar --destino s3://BUCKET/PREFIX/ [--dias N] [--apagar]
//
// The live state is read first (the manifest already published), then the
// executables are placed, then the files are written in the order a reader
// must see them: manifest.json, then manifest.sig, and versao.json last. Each
// publication carries a serie above the previous one (launchers refuse a
// lower one, so an old signed manifest cannot be replayed to them). Patches from
// the live executables to the new ones go under exe/ with them.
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

#include "atualizacao/assinatura.hpp"
#include "destino_pasta.hpp"
#include "linha_de_comando_s3.hpp"
#include "nucleo/resumo_de_arquivo.hpp"
#include "plataforma/arquivos.hpp"
#include "remendos.hpp"

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

int uso() {
  std::cerr << "uso:\n"
               "  orvan-publicar chave --saida ARQUIVO\n"
               "  orvan-publicar publicar --chave ARQUIVO --versao TEXTO --jogo CAMINHO [--launcher CAMINHO] "
               "[--serie N] (--pasta PASTA | --destino s3://BUCKET/PREFIXO/) [--endpoint URL] "
               "[--enderecamento caminho|dominio] [--parte-mib N] [--nova-chave] [--simular] [--sem-remendos]\n"
               "  orvan-publicar limpar --destino s3://BUCKET/PREFIXO/ [--endpoint URL] [--dias N] [--apagar]\n";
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

// --nome valor pairs after the subcommand; the names in `marcas` stand alone
// and are kept with an empty value.
std::map<std::string, std::string> opcoes(int argc, char** argv, std::vector<std::string> conhecidas,
                                          const std::vector<std::string>& marcas = {}) {
  std::map<std::string, std::string> o;
  for (int i = 2; i < argc; i += 2) {
    std::string nome = argv[i];
    if (std::find(marcas.begin(), marcas.end(), nome) != marcas.end()) {
      if (o.count(nome)) falhar(nome + " repetida");
      o[nome] = "";
      --i;
      continue;
    }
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

// Digest and size of an executable to publish, read as a stream (a 1 GiB
// game is never held whole in memory).
ExePublicado medir_exe(const fs::path& origem) {
  std::error_code ec;
  const uint64_t tamanho = fs::file_size(origem, ec);
  if (ec) falhar(origem.string() + ": " + ec.message());
  if (tamanho == 0) falhar(origem.string() + ": arquivo vazio");
  auto sha = orvan::sha256_do_arquivo(origem);
  if (!sha) falhar(origem.string() + ": " + sha.erro());
  return {origem.filename().string(), *sha, tamanho};
}

ExePublicado publicar_exe(orvan::publicar::Destino& destino, const fs::path& origem) {
  ExePublicado e = medir_exe(origem);
  if (auto r = destino.colocar_exe(origem, e.sha256, e.tamanho); !r) falhar(r.erro());
  return e;
}

// A scratch folder of this run (live executables fetched from a bucket, patches
// before they are placed), removed at the end.
class PastaDeTrabalho {
 public:
  PastaDeTrabalho() {
    for (int tentativa = 0; tentativa < 16 && caminho_.empty(); ++tentativa) {
      std::array<unsigned char, 8> aleatorio{};
      randombytes_buf(aleatorio.data(), aleatorio.size());
      fs::path candidato = fs::temp_directory_path() / ("orvan-publicar-" + hex(aleatorio.data(), aleatorio.size()));
      std::error_code ec;
      if (fs::create_directory(candidato, ec) && !ec) caminho_ = candidato;
    }
    if (caminho_.empty())
      falhar("nao foi possivel criar uma pasta de trabalho em " + fs::temp_directory_path().string());
  }
  ~PastaDeTrabalho() {
    std::error_code ec;
    fs::remove_all(caminho_, ec);
  }
  PastaDeTrabalho(const PastaDeTrabalho&) = delete;
  PastaDeTrabalho& operator=(const PastaDeTrabalho&) = delete;
  const fs::path& caminho() const { return caminho_; }

 private:
  fs::path caminho_;
};

// Patches from the live executables (from the folder or the bucket) to the new
// ones (`origens`: the new files by digest), placed like any executable.
Json remendos_para(orvan::publicar::Destino& destino, const std::optional<std::string>& vivo,
                   const std::vector<std::string>& novos, const std::map<std::string, fs::path>& origens) {
  PastaDeTrabalho trabalho;
  orvan::publicar::FontesDoRemendo fontes;
  fontes.exe_vivo = [&](const std::string& sha) -> std::optional<fs::path> {
    auto caminho = destino.exe_vivo(sha, trabalho.caminho());
    if (!caminho) return std::nullopt;
    return *caminho;
  };
  fontes.tamanho_vivo = [&](const std::string& sha) -> std::optional<uint64_t> {
    auto tamanho = destino.tamanho_vivo(sha);
    if (!tamanho) return std::nullopt;
    return *tamanho;
  };
  fontes.exe_novo = [&](const std::string& sha) -> std::optional<fs::path> {
    auto origem = origens.find(sha);
    if (origem == origens.end()) return std::nullopt;
    return origem->second;
  };
  fontes.trabalho = trabalho.caminho();
  fontes.colocar = [&](const std::string& sha, const fs::path& arquivo, uint64_t tamanho) {
    auto r = destino.colocar_exe(arquivo, sha, tamanho);
    if (!r) std::cerr << r.erro() << "\n";
    return static_cast<bool>(r);
  };
  fontes.aviso = [](const std::string& t) { std::cerr << t << "\n"; };
  return orvan::publicar::remendos_da_publicacao(vivo, novos, fontes);
}

Json exe_json(const ExePublicado& e, const std::string& versao) {
  Json j = Json::object();
  j["versao"] = versao;
  j["nome"] = e.nome;
  j["sha256"] = e.sha256;
  j["tamanho"] = e.tamanho;
  return j;
}

// The serie of the live manifest: 0 when there is none, or when it was
// published without one.
uint64_t serie_viva(const std::optional<std::string>& manifesto, const std::string& onde) {
  if (!manifesto) return 0;
  Json j = Json::parse(*manifesto, nullptr, false);
  if (j.is_discarded() || !j.is_object()) falhar(onde + ": ilegivel; sem a serie anterior nao publico");
  auto serie = j.find("serie");
  if (serie == j.end()) return 0;
  if (!serie->is_number_unsigned()) falhar(onde + ": serie que nao e um inteiro sem sinal");
  return serie->get<uint64_t>();
}

// Whether the live pair verifies with the key this publication signs with,
// by the launcher's own rule.
bool vivo_confere(const std::string& manifesto, const std::optional<std::string>& assinatura,
                  const std::array<unsigned char, crypto_sign_PUBLICKEYBYTES>& publica) {
  return assinatura &&
         orvan::atualizacao::assinatura_confere(hex(publica.data(), publica.size()), *assinatura, manifesto);
}

uint64_t decimal(const std::string& texto, const std::string& opcao) {
  if (texto.empty() || texto.size() > 19 || texto.find_first_not_of("0123456789") != std::string::npos)
    falhar(opcao + " nao e um inteiro sem sinal: " + texto);
  return std::stoull(texto);
}

int publicar(int argc, char** argv) {
  namespace pub = orvan::publicar;
  std::vector<std::string> conhecidas = {"--chave", "--versao", "--jogo", "--launcher", "--serie", "--pasta"};
  conhecidas.insert(conhecidas.end(), std::begin(pub::kOpcoesDoBucket), std::end(pub::kOpcoesDoBucket));
  auto o = opcoes(argc, argv, conhecidas, {"--nova-chave", "--simular", "--sem-remendos"});
  for (const char* obrigatoria : {"--chave", "--versao", "--jogo"})
    if (!o.count(obrigatoria)) return uso();
  if (o.count("--pasta") == o.count("--destino")) return uso();
  if (o["--versao"].empty()) falhar("--versao vazia");
  const bool no_bucket = o.count("--destino") > 0;
  const bool simular = o.count("--simular") > 0;

  pub::Progresso progresso(std::cout, pub::saida_e_terminal());
  std::unique_ptr<pub::Destino> destino;
  if (no_bucket) {
    auto s3 = pub::abrir_destino_s3(o, simular, progresso);
    if (!s3) falhar(s3.erro());
    destino = std::move(*s3);
  } else {
    destino = std::make_unique<pub::DestinoPasta>(o["--pasta"], simular);
  }

  // The live state, read before anything is written: a refused publication
  // leaves the destination as it was.
  auto vivo = destino->ler_vivo(pub::kManifesto);
  if (!vivo) falhar(vivo.erro());
  const uint64_t anterior = serie_viva(*vivo, destino->descricao() + "/" + pub::kManifesto);
  if (anterior == UINT64_MAX) falhar("a serie publicada ja esta no maximo");
  const uint64_t serie = o.count("--serie") ? decimal(o["--serie"], "--serie") : anterior + 1;
  if (serie <= anterior)
    falhar("--serie " + std::to_string(serie) + " nao passa da serie " + std::to_string(anterior) +
           " ja publicada em " + destino->descricao());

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

  // A bucket's live manifest signed with another key means the wrong key
  // file, or a rotation: only --nova-chave says it is the latter.
  if (no_bucket && *vivo && !o.count("--nova-chave")) {
    auto assinatura = destino->ler_vivo(pub::kAssinatura);
    if (!assinatura) falhar(assinatura.erro());
    if (!vivo_confere(**vivo, *assinatura, publica))
      falhar("o manifest.json publicado em " + destino->descricao() +
             " nao confere com esta chave; se a troca de chave e de proposito, repita com --nova-chave");
  }

  const std::string versao = o["--versao"];
  Json manifesto = Json::object();
  manifesto["formato"] = 1;
  manifesto["versao"] = versao;
  const ExePublicado jogo = publicar_exe(*destino, o["--jogo"]);
  manifesto["exe"] = exe_json(jogo, versao);
  std::vector<std::string> novos{jogo.sha256};
  std::map<std::string, fs::path> origens{{jogo.sha256, o["--jogo"]}};
  if (o.count("--launcher")) {
    const ExePublicado launcher = publicar_exe(*destino, o["--launcher"]);
    manifesto["launcher"] = exe_json(launcher, versao);
    novos.push_back(launcher.sha256);
    origens[launcher.sha256] = o["--launcher"];
  }
  manifesto["serie"] = serie;
  if (!o.count("--sem-remendos")) {
    Json remendos = remendos_para(*destino, *vivo, novos, origens);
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

  Json dica = Json::object();
  dica["manifesto_sha256"] = sha256(bytes);
  // Each write confirmed before the next: the order is what readers rely on.
  for (const auto& [nome, conteudo] : {std::pair<std::string, std::string>{pub::kManifesto, bytes},
                                       {pub::kAssinatura, base64 + "\n"},
                                       {pub::kDica, dica.dump() + "\n"}})
    if (auto r = destino->gravar(nome, conteudo); !r) falhar(r.erro());

  std::cout << (simular ? "simulado: publicaria " : "publicado ") << versao << " (serie " << serie << ") em "
            << destino->descricao() << " (chave publica " << hex(publica.data(), publica.size()) << ")\n";
  return 0;
}

int limpar(int argc, char** argv) {
  namespace pub = orvan::publicar;
  std::vector<std::string> conhecidas = {"--dias"};
  conhecidas.insert(conhecidas.end(), std::begin(pub::kOpcoesDoBucket), std::end(pub::kOpcoesDoBucket));
  auto o = opcoes(argc, argv, conhecidas, {"--apagar"});
  if (!o.count("--destino")) return uso();
  return pub::limpar(o, o.count("--apagar") > 0);
}

}  // namespace

int main(int argc, char** argv) {
  if (sodium_init() < 0) falhar("libsodium nao iniciou");
  if (argc < 2) return uso();
  std::string sub = argv[1];
  if (sub == "chave") return chave(argc, argv);
  if (sub == "publicar") return publicar(argc, argv);
  if (sub == "limpar") return limpar(argc, argv);
  return uso();
}

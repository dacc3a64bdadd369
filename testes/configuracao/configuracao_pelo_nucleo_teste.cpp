// ler_configuracao and gravar_configuracao through the real headless core,
// against real settings files, with the monitors given on its command line.
#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <sys/wait.h>
#endif

#include <algorithm>
#include <system_error>
#include <thread>

#ifndef _WIN32
#include "apoio/arquivo_imutavel.hpp"
#endif
#include "apoio/nucleo_filho.hpp"
#include "apoio/pasta_temporaria.hpp"
#include "apoio/processo_filho.hpp"
#include "plataforma/processos.hpp"
#ifdef _WIN32
#include "plataforma/windows/texto_largo.hpp"
#endif

namespace orvan::teste {
namespace {

namespace fs = std::filesystem;
using J = nlohmann::ordered_json;

fs::path arquivo_de(const fs::path& config) { return config / "VARK" / "OrvAN" / "config.json"; }
fs::path arquivo_de(const NucleoFilho& n) { return arquivo_de(n.pasta().caminho() / "config"); }

// The process ended on its own with `codigo`.
bool saiu_com(const std::optional<int>& fim, int codigo) {
#ifdef _WIN32
  return fim == codigo;
#else
  return fim && WIFEXITED(*fim) && WEXITSTATUS(*fim) == codigo;
#endif
}

// The system's words for the failures these tests cause: a folder read as
// the file, a rename over a file nobody may replace (Wine answers access
// denied, Windows may answer a sharing violation), a folder deleted as a
// file (Windows' DeleteFileW refuses any folder).
#ifdef _WIN32
const std::string kPastaNaoSeLe = plataforma::texto_do_erro_windows(ERROR_ACCESS_DENIED);
const std::vector<std::string> kRenomeacaoRecusada = {plataforma::texto_do_erro_windows(ERROR_ACCESS_DENIED),
                                                      plataforma::texto_do_erro_windows(ERROR_SHARING_VIOLATION)};
const std::string kPastaNaoVazia = std::error_code(ERROR_ACCESS_DENIED, std::system_category()).message();
#else
const std::string kPastaNaoSeLe = "Is a directory";
const std::vector<std::string> kRenomeacaoRecusada = {"Operation not permitted"};
const std::string kPastaNaoVazia = "Directory not empty";
#endif

// The game-running check looks at every process of the machine, and other
// tests (and other programs) may run one named ORVAN.exe at any moment. Where
// the system lets us, the core runs in a PID namespace of its own with its
// own /proc, so it sees no game but one a test starts inside; otherwise it
// runs as it is. Windows has no such namespace: there the lock on the name
// ORVAN.exe that every test program starting one holds is all there is.
std::vector<std::string> sem_outros_processos(std::vector<std::string> argv) {
#ifdef _WIN32
  return argv;
#else
  static const std::vector<std::string> prefixo = [] {
    for (std::vector<std::string> p :
         {std::vector<std::string>{"/usr/bin/unshare", "--pid", "--fork", "--mount-proc", "--kill-child"},
          {"/usr/bin/unshare", "--user", "--map-root-user", "--pid", "--fork", "--mount-proc", "--kill-child"}}) {
      if (!fs::exists(p.front())) break;
      auto prova = p;
      prova.push_back("true");
      ProcessoFilho teste(prova);
      auto fim = teste.esperar_fim();
      if (saiu_com(fim, 0)) return p;
    }
    return std::vector<std::string>{};
  }();
  argv.insert(argv.begin(), prefixo.begin(), prefixo.end());
  return argv;
#endif
}

// orvan-nucleo with these options, alone with its children (see above).
std::unique_ptr<NucleoFilho> nucleo_sozinho(std::vector<std::string> opcoes = {}) {
  opcoes.insert(opcoes.begin(), binario("orvan-nucleo"));
  auto argv = sem_outros_processos(std::move(opcoes));
  const std::string programa = argv.front();
  argv.erase(argv.begin());
  return std::make_unique<NucleoFilho>(argv, programa);
}

// The log's settings lines, in order.
std::vector<std::string> linhas_da_configuracao(const NucleoFilho& n) {
  std::vector<std::string> v;
  for (auto& l : n.mensagens_do_arquivo())
    if (l.starts_with("[configuracao] ")) v.push_back(l);
  return v;
}

J chamar(NucleoFilho& n, const std::string& comando, const J& args = J::object()) {
  return n.resposta(n.chamar(comando, args));
}

const J kPadroesDeDP1 = J::parse(R"({"monitor":"DP-1","displaymode":2,"nativa":true,"resolucao":"2560x1440",
  "fpslimit":240,"vsync":false,"preset":1,"master":30,"sfx":100,"musicvol":50,"sound":true,"music":true,"lang":"Por"})");

TEST(LerConfiguracao, TresMonitoresNenhumOuArquivoIlegivel) {
  J esperado = J::parse(R"({"id":1,"ok":{
    "impedimento": null,
    "monitores": [
      {"device":"DP-1","numero":1,"principal":true,"largura":2560,"altura":1440,"nativa":"2560x1440"},
      {"device":"HDMI-1","numero":2,"principal":false,"largura":1280,"altura":1024,"nativa":"1280x1024"},
      {"device":"eDP-1","numero":3,"principal":false,"largura":1366,"altura":768,"nativa":"1366x768"}],
    "proporcoes": [
      {"rotulo":"4:3","resolucoes":["1024x768","1152x864","1280x960","1600x1200"]},
      {"rotulo":"16:9","resolucoes":["1366x768","1280x720","1600x900","1920x1080","2560x1440","3840x2160"]},
      {"rotulo":"16:10","resolucoes":["1280x800","1440x900","1680x1050","1920x1200","2560x1600"]},
      {"rotulo":"21:9","resolucoes":["2560x1080","3440x1440"]}],
    "opcoes": {"modos":[0,1,2],"quadros":[60,120,240,999],"perfis":[0,1,2,3],"idiomas":[
      {"valor":"Eng","rotulo":"English"},{"valor":"Spn","rotulo":"Español"},
      {"valor":"Por","rotulo":"Português Brasileiro"}]},
    "valores": null, "padroes": null}})");
  esperado["ok"]["valores"] = kPadroesDeDP1;
  esperado["ok"]["padroes"] = kPadroesDeDP1;
  auto tres_ = nucleo_sozinho({"--monitor", "HDMI-1,0,0,1280x1024", "--monitor", "DP-1,1280,0,2560x1440,principal",
                               "--monitor", "eDP-1,3840,0,1366x768"});
  NucleoFilho& tres = *tres_;
  EXPECT_EQ(chamar(tres, "ler_configuracao"), esperado);
  EXPECT_EQ(linhas_da_configuracao(tres), std::vector<std::string>{});

  auto nenhum_ = nucleo_sozinho();
  NucleoFilho& nenhum = *nenhum_;
  gravar_arquivo(arquivo_de(nenhum), "{\n  \"video\": {\n    \"resolution\": \"1280x720\"\n  }\n}\n");
  J r = chamar(nenhum, "ler_configuracao")["ok"];
  EXPECT_EQ(r["monitores"], J::array());
  EXPECT_EQ(r["padroes"]["monitor"], "");
  EXPECT_EQ(r["padroes"]["resolucao"], "");
  EXPECT_EQ(r["valores"]["resolucao"], "1280x720");

  // A folder where the file should be: it exists and does not read.
  auto ilegivel_ = nucleo_sozinho({"--monitor", "DP-1,0,0,2560x1440,principal"});
  NucleoFilho& ilegivel = *ilegivel_;
  fs::create_directories(arquivo_de(ilegivel));
  r = chamar(ilegivel, "ler_configuracao")["ok"];
  EXPECT_EQ(r["impedimento"], "ilegivel");
  EXPECT_EQ(r["valores"], kPadroesDeDP1);
  EXPECT_EQ(linhas_da_configuracao(ilegivel),
            (std::vector<std::string>{"[configuracao] o arquivo existe e nao se leu: " + kPastaNaoSeLe,
                                      "[configuracao] a janela abre travada: Ilegivel"}));
}

TEST(GravarConfiguracao, SemArquivoCriaAsPastasEOArquivoSoComOQueMudou) {
  auto n_ = nucleo_sozinho({"--monitor", "DP-1,0,0,1920x1080,principal"});
  NucleoFilho& n = *n_;
  // Refused or undecodable requests touch nothing.
  EXPECT_EQ(chamar(n, "gravar_configuracao", {{"mudancas", {{"fps", 60}}}})["erro"],
            "argumento mudancas invalido no comando gravar_configuracao: unknown field `fps`");
  EXPECT_EQ(chamar(n, "gravar_configuracao", {{"mudancas", {{"preset", -1}}}})["erro"], J({{"motivo", "invalida"}}));
  EXPECT_EQ(ok_da_resposta(chamar(n, "gravar_configuracao", {{"mudancas", J::object()}})), nullptr);
  // A member given twice, at any depth of the request, is refused with the
  // reader's message before the command runs: last-wins would save 6.
  const std::pair<std::string, std::string> repetidos[] = {
      {R"({"id":101,"cmd":"gravar_configuracao","args":{"mudancas":{"master":5},"mudancas":{"master":6}}})",
       "duplicate field `mudancas` at line 1 column 80"},
      {R"({"id":102,"cmd":"gravar_configuracao","args":{"mudancas":{"master":5,"master":6}}})",
       "duplicate field `master` at line 1 column 77"},
      {R"({"id":103,"cmd":"gravar_configuracao","args":{"mudancas":{"master":5}},"args":{}})",
       "duplicate field `args` at line 1 column 77"},
  };
  for (size_t i = 0; i < std::size(repetidos); ++i) {
    n.processo().enviar(repetidos[i].first);
    EXPECT_EQ(n.resposta(101 + static_cast<int>(i))["erro"], "pedido recusado: " + repetidos[i].second);
  }
  EXPECT_FALSE(fs::exists(arquivo_de(n).parent_path()));

  EXPECT_EQ(chamar(n, "gravar_configuracao",
                   {{"mudancas", {{"nativa", true}, {"master", 40}, {"lang", "Eng"}, {"monitor", "DP-1"}}}}),
            J::parse(R"({"id":4,"ok":null})"));
  EXPECT_EQ(ler_arquivo(arquivo_de(n)),
            "{\n"
            "  \"audio\": {\n"
            "    \"master\": 40\n"
            "  },\n"
            "  \"general\": {\n"
            "    \"lang\": \"Eng\"\n"
            "  },\n"
            "  \"video\": {\n"
            "    \"monitor\": \"DP-1\",\n"
            "    \"nativeres\": 1,\n"
            "    \"resolution\": \"\"\n"
            "  }\n"
            "}\n");
  EXPECT_EQ(linhas_da_configuracao(n), std::vector<std::string>{"[configuracao] nao gravei: Invalida"});
  // What was saved is what the dialog reads next.
  EXPECT_EQ(chamar(n, "ler_configuracao")["ok"]["valores"]["lang"], "Eng");
}

// Every value the save leaves alone decodes, by a JSON parser, to exactly what
// it was: literals stay literals, strings stay strings with the same text.
TEST(GravarConfiguracao, ValoresQueASalvaNaoMudaFicamComoEram) {
  const std::string original = R"({
  "video": {
    "fullscreen": true,
    "fpslimit": 60,
    "ratio": 1.5e2,
    "gamma": null,
    "monitor": "DP-1"
  },
  "extra": {
    "nome": "caf\u00e9 \"x\" \u00E9",
    "codigo": "0042",
    "vazio": "",
    "barras": "a\\b\/c\td"
  },
  "vazia": {
  },
  "general": {
    "lang": "Por"
  }
}
)";
  auto n_ = nucleo_sozinho({"--monitor", "DP-1,0,0,1920x1080,principal"});
  NucleoFilho& n = *n_;
  gravar_arquivo(arquivo_de(n), original);
  ASSERT_EQ(ok_da_resposta(chamar(n, "gravar_configuracao", {{"mudancas", {{"fpslimit", 120}, {"lang", "Eng"}}}})),
            nullptr);

  const J antes = J::parse(original);
  const J depois = J::parse(ler_arquivo(arquivo_de(n)), nullptr, false);
  ASSERT_FALSE(depois.is_discarded()) << ler_arquivo(arquivo_de(n));
  J esperado = antes;
  esperado["general"]["lang"] = "Eng";
  esperado["video"]["fpslimit"] = 120;
  EXPECT_EQ(nlohmann::json(depois), nlohmann::json(esperado)) << ler_arquivo(arquivo_de(n));
  EXPECT_TRUE(depois["video"]["fullscreen"].is_boolean());
  EXPECT_TRUE(depois["extra"]["codigo"].is_string());
}

#ifdef _WIN32
// Held open without FILE_SHARE_DELETE, as another program reading it would:
// nothing can rename over it meanwhile.
class ArquivoPreso {
 public:
  explicit ArquivoPreso(const fs::path& arquivo)
      : h_(::CreateFileW(arquivo.wstring().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                         nullptr)) {
    if (h_ == INVALID_HANDLE_VALUE)
      por_que_nao_ = "CreateFileW: " + plataforma::texto_do_erro_windows(::GetLastError());
  }
  ~ArquivoPreso() {
    if (h_ != INVALID_HANDLE_VALUE) ::CloseHandle(h_);
  }
  ArquivoPreso(const ArquivoPreso&) = delete;
  ArquivoPreso& operator=(const ArquivoPreso&) = delete;
  const std::string& por_que_nao() const { return por_que_nao_; }

 private:
  HANDLE h_;
  std::string por_que_nao_;
};
#else
using ArquivoPreso = ArquivoImutavel;
#endif

TEST(GravarConfiguracao, RenomeacaoQueFalhaDeixaOArquivoVelhoESemTemporario) {
  auto n_ = nucleo_sozinho({"--monitor", "DP-1,0,0,1920x1080,principal"});
  NucleoFilho& n = *n_;
  const std::string velho = "{\n  \"audio\": {\n    \"master\": 7\n  }\n}\n";
  gravar_arquivo(arquivo_de(n), velho);
  ArquivoPreso preso(arquivo_de(n));
  if (!preso.por_que_nao().empty()) GTEST_SKIP() << preso.por_que_nao();

  EXPECT_EQ(chamar(n, "gravar_configuracao", {{"mudancas", {{"master", 8}}}})["erro"], J({{"motivo", "gravacao"}}));
  EXPECT_EQ(ler_arquivo(arquivo_de(n)), velho);
  std::vector<std::string> na_pasta;
  for (const auto& e : fs::directory_iterator(arquivo_de(n).parent_path()))
    na_pasta.push_back(e.path().filename().string());
  EXPECT_EQ(na_pasta, std::vector<std::string>{"config.json"});
  const auto linhas = linhas_da_configuracao(n);
  ASSERT_EQ(linhas.size(), 2u) << testing::PrintToString(linhas);
  const std::string tmp = arquivo_de(n).string() + ".launcher.tmp";
  const std::string inicio = "[configuracao] a gravacao falhou: " + tmp + " -> " + arquivo_de(n).string() + ": ";
  EXPECT_TRUE(std::any_of(kRenomeacaoRecusada.begin(), kRenomeacaoRecusada.end(), [&](const std::string& texto) {
    return linhas[0] == inicio + texto;
  })) << linhas[0];
  EXPECT_EQ(linhas[1], "[configuracao] nao gravei: Gravacao");
}

TEST(GravarConfiguracao, DuasAoMesmoTempoAmbasFicam) {
  auto n_ = nucleo_sozinho({"--monitor", "DP-1,0,0,1920x1080,principal"});
  NucleoFilho& n = *n_;
  for (int i = 0; i < 20; ++i) {
    // Both go out before either answers; the core runs them side by side.
    int a = n.chamar("gravar_configuracao", {{"mudancas", {{"master", i}}}});
    int b = n.chamar("gravar_configuracao", {{"mudancas", {{"sfx", i}}}});
    ASSERT_EQ(ok_da_resposta(n.resposta(a)), nullptr);
    ASSERT_EQ(ok_da_resposta(n.resposta(b)), nullptr);
    const J salvo = J::parse(ler_arquivo(arquivo_de(n)));
    ASSERT_EQ(salvo["audio"], J({{"master", i}, {"sfx", i}})) << "round " << i;
  }
}

// A program under the game's name that stays: the game-running check sees
// it. A copy of sleep; on Windows the stand-in game, told to stay.
class JogoRodando {
  static bool rodando() {
    auto r = plataforma::processo_rodando("ORVAN.exe");
    return r && *r;
  }

 public:
  explicit JogoRodando(const PastaTemporaria& pasta) {
    const fs::path exe = pasta / "ORVAN.exe";
#ifdef _WIN32
    fs::copy_file(fs::path(ORVAN_BIN) / "jogo-demo" / "ORVAN.exe", exe);
    gravar_arquivo(pasta / "jogo-demo.conf", "fechar_entrada=sim\nfim=ficar:60000\n");
    processo_ = std::make_unique<ProcessoFilho>(std::vector<std::string>{exe.string()});
#else
    fs::copy_file("/bin/sleep", exe);
    processo_ = std::make_unique<ProcessoFilho>(std::vector<std::string>{exe.string(), "60"});
#endif
    for (int i = 0; i < 2000 && !rodando(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

 private:
  std::unique_ptr<ProcessoFilho> processo_;
};

TEST(GravarConfiguracao, ComOJogoAbertoLeMasNaoGrava) {
  PastaTemporaria pasta;
  NucleoFilho n({"--monitor", "DP-1,0,0,2560x1440,principal"});
  const std::string arquivo = "{\n  \"audio\": {\n    \"master\": 7\n  }\n}\n";
  gravar_arquivo(arquivo_de(n), arquivo);
  JogoRodando jogo(pasta);

  J lido = chamar(n, "ler_configuracao")["ok"];
  EXPECT_EQ(lido["impedimento"], "jogo_aberto");
  EXPECT_EQ(lido["valores"]["master"], 7);  // still filled
  EXPECT_EQ(ok_da_resposta(chamar(n, "gravar_configuracao", {{"mudancas", J::object()}})), nullptr);
  EXPECT_EQ(chamar(n, "gravar_configuracao", {{"mudancas", {{"master", 8}}}})["erro"], J({{"motivo", "jogo_aberto"}}));
  EXPECT_EQ(ler_arquivo(arquivo_de(n)), arquivo);
  EXPECT_EQ(linhas_da_configuracao(n), (std::vector<std::string>{"[configuracao] a janela abre travada: JogoAberto",
                                                                 "[configuracao] nao gravei: JogoAberto"}));
}

// orvan-nucleo with `ambiente` as its whole environment: requests in, then
// the end of input; answers its standard output and error.
std::pair<std::string, std::string> rodar_nucleo(const std::map<std::string, std::optional<std::string>>& ambiente,
                                                 const std::vector<std::string>& pedidos = {}) {
  ProcessoFilho nucleo(sem_outros_processos({binario("orvan-nucleo")}), ambiente, BaseDoAmbiente::Vazia);
  for (const auto& p : pedidos) nucleo.enviar(p);
  nucleo.fechar_entrada();
  auto fim = nucleo.esperar_fim(std::chrono::seconds(30));
  EXPECT_TRUE(saiu_com(fim, 0)) << fim.value_or(-1);
  return {nucleo.texto(Fluxo::Saida), nucleo.texto(Fluxo::Erro)};
}

TEST(GravarConfiguracao, SemAPastaDoUsuarioNadaSeLeNemGrava) {
  PastaTemporaria pasta;
  auto [saida, log] =
      rodar_nucleo({{"XDG_DATA_HOME", (pasta / "dados").string()}, {"LOCALAPPDATA", (pasta / "dados").string()}},
                   {R"({"id":1,"cmd":"ler_configuracao","args":{}})",
                    R"({"id":2,"cmd":"gravar_configuracao","args":{"mudancas":{"master":5}}})"});
  EXPECT_NE(saida.find(R"({"id":1,"ok":{"impedimento":"ilegivel",)"), std::string::npos) << saida;
  EXPECT_NE(saida.find(R"({"id":2,"erro":{"motivo":"ilegivel"}})"), std::string::npos) << saida;
  EXPECT_NE(log.find("[configuracao] sem a pasta do usuario para achar o arquivo\n"), std::string::npos) << log;
  EXPECT_NE(log.find("[configuracao] a janela abre travada: Ilegivel\n"), std::string::npos) << log;
  EXPECT_NE(log.find("[configuracao] nao gravei: Ilegivel\n"), std::string::npos) << log;
}

TEST(OpcaoMonitor, ValorMalFormadoNaoSobe) {
  for (const char* valor : {",0,0,1920x1080", "DP-1,0,0,1920x1080,primario", "DP-1,0,0", "DP-1"}) {
    ProcessoFilho nucleo({binario("orvan-nucleo"), "--monitor", valor});
    auto fim = nucleo.esperar_fim();
    ASSERT_TRUE(fim);
    EXPECT_TRUE(saiu_com(fim, 2)) << valor;
    EXPECT_EQ(nucleo.texto(Fluxo::Erro), "orvan-nucleo: --monitor espera NOME,X,Y,LxA[,principal]\n") << valor;
  }
}

// The clean-up runs on a thread of its own: each case waits for its line.
TEST(SobraDaGravacao, SaiNaAberturaOuDizPorQueNao) {
  PastaTemporaria pasta;
  const fs::path tmp = arquivo_de(pasta / "config").string() + ".launcher.tmp";
  auto abrir = [&] {
    return std::make_unique<ProcessoFilho>(
        std::vector<std::string>{binario("orvan-nucleo")},
        std::map<std::string, std::optional<std::string>>{{"XDG_CONFIG_HOME", (pasta / "config").string()},
                                                          {"XDG_DATA_HOME", (pasta / "dados").string()},
                                                          {"APPDATA", (pasta / "config").string()},
                                                          {"LOCALAPPDATA", (pasta / "dados").string()}},
        BaseDoAmbiente::Vazia);
  };

  gravar_arquivo(tmp, "{\n  \"audio\": {\n");
  auto nucleo = abrir();
  EXPECT_TRUE(nucleo->esperar_contendo(Fluxo::Erro, "[configuracao] sobra de uma gravacao interrompida removida"));
  EXPECT_FALSE(fs::exists(tmp));

  // Something that cannot be deleted: a folder with a file in it.
  gravar_arquivo(tmp / "dentro", "x");
  nucleo = abrir();
  EXPECT_TRUE(nucleo->esperar_contendo(
      Fluxo::Erro, "[configuracao] a sobra de uma gravacao interrompida nao saiu: " + kPastaNaoVazia))
      << nucleo->texto(Fluxo::Erro);
  EXPECT_TRUE(fs::exists(tmp / "dentro"));
}

}  // namespace
}  // namespace orvan::teste

// The command surface through the real orvan-nucleo.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <regex>
#include <sstream>

#include "apoio/nucleo_filho.hpp"

namespace orvan {
namespace {

using Json = nlohmann::ordered_json;
using teste::NucleoFilho;

TEST(Comandos, ErrosDoCascoSaoTextos) {
  NucleoFilho nucleo;
  struct Caso {
    const char* nome;
    const char* comando;
    Json args;
  } casos[] = {
      {"nome desconhecido", "Sair", Json::object()},
      {"caixa diferente", "Registrar_da_tela", {{"texto", "ola"}}},
      {"texto como numero", "registrar_da_tela", {{"texto", 5}}},
      {"texto ausente", "registrar_da_tela", Json::object()},
      {"argumentos que nao sao objeto", "registrar_da_tela", Json::array({"ola"})},
  };
  for (const auto& c : casos) {
    Json r = nucleo.resposta(nucleo.chamar(c.comando, c.args));
    ASSERT_TRUE(r.contains("erro")) << c.nome << ": " << r.dump();
    EXPECT_TRUE(r["erro"].is_string()) << c.nome << ": " << r.dump();
  }
  EXPECT_EQ(nucleo.resposta(nucleo.chamar("registrar_da_tela", {{"texto", "ola\tda pagina"}})),
            (Json{{"id", 6}, {"ok", nullptr}}));
  auto ls = nucleo.mensagens_do_arquivo();
  // Only the good call reached the log.
  EXPECT_EQ(std::count_if(ls.begin(), ls.end(), [](auto& l) { return l.starts_with("[tela]"); }), 1);
  EXPECT_NE(std::find(ls.begin(), ls.end(), "[tela] ola da pagina"), ls.end());
}

// Raw request lines with several faults at once: a line that is not an
// object with a text `cmd` is invalid; otherwise a member given twice is
// refused, answered to the id the line ends up with (the later member wins),
// and the command does not run.
TEST(Comandos, PedidosRecusadosNaOrdemCerta) {
  NucleoFilho nucleo;
  const std::pair<std::string, Json> casos[] = {
      {"nao json", {{"erro", "pedido invalido: nao json"}}},
      {R"([{"cmd":"sair","cmd":"sair"}])", {{"erro", R"(pedido invalido: [{"cmd":"sair","cmd":"sair"}])"}}},
      {R"({"id":1,"cmd":"registrar_da_tela","cmd":2})",
       {{"erro", R"(pedido invalido: {"id":1,"cmd":"registrar_da_tela","cmd":2})"}}},
      {R"({"id":2,"cmd":2,"cmd":"registrar_da_tela","args":{"texto":"a"}})",
       {{"id", 2}, {"erro", "pedido recusado: duplicate field `cmd` at line 1 column 21"}}},
      {R"({"id":3,"id":4,"cmd":"registrar_da_tela","args":{"texto":"b"}})",
       {{"id", 4}, {"erro", "pedido recusado: duplicate field `id` at line 1 column 12"}}},
      {R"({"cmd":"registrar_da_tela","args":{"texto":"c","texto":"d"}})",
       {{"id", nullptr}, {"erro", "pedido recusado: duplicate field `texto` at line 1 column 54"}}},
  };
  size_t desde = 0;
  for (const auto& [linha, saida] : casos) {
    SCOPED_TRACE(linha);
    nucleo.processo().enviar(linha);
    auto i = nucleo.esperar_saida(saida, desde);
    ASSERT_TRUE(i);
    desde = *i + 1;
  }
  // A good call after them runs; none of the refused ones reached the log.
  nucleo.processo().enviar(R"({"id":5,"cmd":"registrar_da_tela","args":{"texto":"e"}})");
  EXPECT_EQ(nucleo.resposta(5), (Json{{"id", 5}, {"ok", nullptr}}));
  auto ls = nucleo.mensagens_do_arquivo();
  EXPECT_EQ(std::count_if(ls.begin(), ls.end(), [](auto& l) { return l.starts_with("[tela]"); }), 1);
}

TEST(Comandos, TextoDaPaginaCortadoEmQuinhentosCaracteres) {
  NucleoFilho nucleo;
  std::string texto;
  for (int i = 0; i < 600; ++i) texto += "ç";
  ASSERT_TRUE(nucleo.resposta(nucleo.chamar("registrar_da_tela", {{"texto", texto}})).contains("ok"));
  auto ls = nucleo.mensagens_do_arquivo();
  EXPECT_NE(std::find(ls.begin(), ls.end(), "[tela] " + texto.substr(0, 1000)), ls.end());
}

TEST(Comandos, AbrirAPastaDoRegistro) {
  {
    NucleoFilho nucleo;
    int id = nucleo.chamar("abrir_pasta_do_registro");
    EXPECT_EQ(nucleo.resposta(id)["ok"], true);
    EXPECT_TRUE(nucleo.esperar_saida({{"abrir", nucleo.pasta_do_registro().string()}}));
  }
  {
    // The opener fails: false and one line naming the folder.
    NucleoFilho nucleo({"--abridor", "/bin/false"});
    EXPECT_EQ(nucleo.resposta(nucleo.chamar("abrir_pasta_do_registro"))["ok"], false);
    auto ls = nucleo.mensagens_do_arquivo();
    const std::string prefixo = "[registro] a pasta " + nucleo.pasta_do_registro().string() + " nao abriu: ";
    EXPECT_EQ(std::count_if(ls.begin(), ls.end(), [&](auto& l) { return l.starts_with(prefixo); }), 1);
  }
  {
    // What the opener prints stays off the protocol's standard output.
    teste::PastaTemporaria tmp;
    const auto abridor = tmp / "falador.sh";
    teste::gravar_arquivo(abridor, "#!/bin/sh\necho \"abrindo $1\"\nexit 0\n");
    ::chmod(abridor.c_str(), 0700);
    NucleoFilho nucleo({"--abridor", abridor.string()});
    EXPECT_EQ(nucleo.resposta(nucleo.chamar("abrir_pasta_do_registro"))["ok"], true);
    EXPECT_TRUE(
        nucleo.processo().esperar_contendo(teste::Fluxo::Erro, "abrindo " + nucleo.pasta_do_registro().string()));
    for (const auto& l : nucleo.processo().linhas(teste::Fluxo::Saida))
      EXPECT_FALSE(Json::parse(l, nullptr, false).is_discarded()) << l;
  }
}

// A call that blocks does not hold back a call sent after it.
TEST(Comandos, ChamadasLentasNaoSeAtrasamUmasAsOutras) {
  teste::PastaTemporaria tmp;
  const auto fifo = tmp / "liberar";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Opened for reading and writing, the fifo never blocks this test; the
  // opener below blocks in its read until the test writes a line.
  int fd = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  const auto abridor = tmp / "abridor.sh";
  teste::gravar_arquivo(abridor, "#!/bin/sh\nread linha < '" + fifo.string() + "'\nexit 0\n");
  ::chmod(abridor.c_str(), 0700);

  NucleoFilho nucleo({"--abridor", abridor.string()});
  int lenta = nucleo.chamar("abrir_pasta_do_registro");
  int rapida = nucleo.chamar("registrar_da_tela", {{"texto", "enquanto isso"}});
  EXPECT_EQ(teste::ok_da_resposta(nucleo.resposta(rapida)), nullptr);
  for (const auto& j : nucleo.saida()) EXPECT_NE(j.value("id", 0), lenta) << "a chamada lenta respondeu antes";
  ASSERT_EQ(::write(fd, "ok\n", 3), 3);
  EXPECT_EQ(nucleo.resposta(lenta)["ok"], true);
  EXPECT_LT(*nucleo.indice_da_resposta(rapida), *nucleo.indice_da_resposta(lenta));
  ::close(fd);
}

TEST(Comandos, LinhasDoRegistroNoFormato) {
  NucleoFilho nucleo;
  nucleo.resposta(nucleo.chamar("registrar_da_tela", {{"texto", "x"}}));
  std::istringstream s(teste::ler_arquivo(nucleo.pasta_do_registro() / "launcher.log"));
  const std::regex formato(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\dZ \[\d+\] .*$)");
  int n = 0;
  for (std::string l; std::getline(s, l); ++n) EXPECT_TRUE(std::regex_match(l, formato)) << l;
  EXPECT_GE(n, 2);
}

}  // namespace
}  // namespace orvan

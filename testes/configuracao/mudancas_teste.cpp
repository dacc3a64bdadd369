// Which changes a save accepts and what it writes for each.
#include <gtest/gtest.h>

#include "configuracao/gravacao_da_configuracao.hpp"

namespace orvan::configuracao {
namespace {

// One request as JSON and the writes it should lead to, flattened to text so that a row shows
// keys, values and order together.
struct Caso {
  const char* pedido;
  // "section/key=json ..." in the order written, or "invalida".
  const char* esperado;
};

// A refusal becomes its screen name and an accepted request its list of writes. A request that
// changes nothing gives an empty string, which is what {} and members set to null expect. A change
// with no JSON form would show as "?".
std::string descrever(const Resultado<std::vector<Mudanca>, Impedimento>& r) {
  if (!r) return std::string(nome_para_a_tela(r.erro()));
  std::string s;
  for (const auto& m : *r) s += (s.empty() ? "" : " ") + m.secao + "/" + m.chave + "=" + m.valor.forma.value_or("?");
  return s;
}

TEST(Mudancas, AceitasERecusadas) {
  // These two names are the ones a request may choose, so "HDMI-1" passes and "DVI-9" is refused.
  const auto monitores = lista_de_monitores({{"DP-1", {0, 0, 1920, 1080}, true}, {"HDMI-1", {0, 0, 1280, 720}, false}});
  // Rows to keep in mind when changing the rules: nativa false needs a resolution and nativa true
  // forbids one; a resolution alone is refused. An accepted preset is written under two keys,
  // applypreset first. Numbers outside the accepted choices, such as fpslimit 144, are refused,
  // not rounded as they are when a file is read.
  const Caso casos[] = {
      {R"({})", ""},
      {R"({"monitor":null,"lang":null})", ""},
      {R"({"nativa":true})", R"(video/nativeres=1 video/resolution="")"},
      {R"({"nativa":false,"resolucao":"1920x1080"})", R"(video/nativeres=0 video/resolution="1920x1080")"},
      {R"({"resolucao":"1920x1080"})", "invalida"},
      {R"({"nativa":false})", "invalida"},
      {R"({"nativa":true,"resolucao":"1920x1080"})", "invalida"},
      {R"({"nativa":false,"resolucao":"1919x1079"})", "invalida"},
      {R"({"preset":2})", "video/applypreset=2 video/preset=2"},
      {R"({"preset":-1})", "invalida"},
      {R"({"fpslimit":144})", "invalida"},
      {R"({"fpslimit":999,"vsync":true})", "video/fpslimit=999 video/vsync=1"},
      {R"({"master":101})", "invalida"},
      {R"({"master":0,"sfx":100,"musicvol":-1})", "invalida"},
      {R"({"master":0,"sfx":100,"musicvol":55})", "audio/master=0 audio/sfx=100 audio/musicvol=55"},
      {R"({"sound":false,"music":true})", "audio/sound=0 audio/music=1"},
      {R"({"displaymode":3})", "invalida"},
      {R"({"displaymode":0})", "video/displaymode=0"},
      {R"({"monitor":"HDMI-1"})", R"(video/monitor="HDMI-1")"},
      {R"({"monitor":"DVI-9"})", "invalida"},
      {R"({"lang":"eng"})", "invalida"},
      {R"({"lang":"Spn"})", R"(general/lang="Spn")"},
      // One value out of range refuses everything else with it.
      {R"({"lang":"Eng","master":-5})", "invalida"},
  };
  for (const auto& c : casos) {
    // Decoding has to succeed for every row, so an "invalida" comes from the check of the values
    // and not from malformed input.
    auto pedido = ler_mudancas(Json::parse(c.pedido));
    ASSERT_TRUE(pedido) << c.pedido << ": " << pedido.erro();
    EXPECT_EQ(descrever(conferir_mudancas(*pedido, monitores)), c.esperado) << c.pedido;
  }
}

// These fail one step earlier, before any value is checked against the rules. Types are not
// converted: "50" is no number and 1 is no boolean. 4294967296 is 2^32, the right type but too big
// for 32 bits, hence "invalid value".
TEST(Mudancas, PedidoQueNaoDecodifica) {
  const std::pair<const char*, const char*> casos[] = {
      {R"({"fps":60})", "unknown field `fps`"}, {R"({"master":"50"})", "invalid type"},
      {R"({"master":1.5})", "invalid type"},    {R"({"master":4294967296})", "invalid value"},
      {R"({"nativa":1})", "invalid type"},
  };
  for (const auto& [pedido, trecho] : casos) {
    auto r = ler_mudancas(Json::parse(pedido));
    ASSERT_FALSE(r) << pedido;
    EXPECT_NE(r.erro().find(trecho), std::string::npos) << pedido << ": " << r.erro();
  }
}

// With no monitor connected even the empty name is refused, although reading a file in that
// situation yields exactly that name.
TEST(Mudancas, UmMonitorSoServeSeEstiverConectado) {
  auto pedido = ler_mudancas(Json::parse(R"({"monitor":""})"));
  ASSERT_TRUE(pedido);
  EXPECT_FALSE(conferir_mudancas(*pedido, {}));
}

}  // namespace
}  // namespace orvan::configuracao

/*
 * Carries a portal call from the configured origin to a checked reply, turning each kind of
 * failure into one log line and one FalhaDoPortal. A caller gets the origin, joins the route,
 * builds a client, sends, and passes the reply to conferir_resposta before decoding its body.
 * Failures before sending set configuracao, a missing reply leaves the object all zero, and a
 * reply that did arrive keeps its HTTP status. The functions share no state; chamada is only the
 * label that ties a log line to its call.
 */
#include "portal/contrato.hpp"

#include <charconv>

#include "plataforma/curl_tardio.hpp"
#include "portal/texto_da_resposta.hpp"

namespace orvan {

namespace {

void falha_de_configuracao(std::string_view texto) { registrar("[portal] configuracao: " + std::string(texto)); }

// statusMessage when it exists and is a string; message only when statusMessage is absent.
std::optional<std::string> mensagem_do_corpo(const Json& j) {
  if (!j.is_object()) return std::nullopt;
  // A statusMessage of another type ends the search: {"statusMessage": 5, "message": "x"} gives
  // nothing.
  if (auto it = j.find("statusMessage"); it != j.end())
    return it->is_string() ? std::optional(it->get<std::string>()) : std::nullopt;
  if (auto it = j.find("message"); it != j.end() && it->is_string()) return it->get<std::string>();
  return std::nullopt;
}

// The JSON pointer "/data/reason" names the string "pending".
bool conta_pendente(const Json& j) {
  // Each level is tested for its type before it is read, so a body of another shape means not
  // pending instead of throwing.
  if (!j.is_object()) return false;
  auto data = j.find("data");
  if (data == j.end() || !data->is_object()) return false;
  auto razao = data->find("reason");
  return razao != data->end() && razao->is_string() && razao->get_ref<const std::string&>() == "pending";
}

}  // namespace

Resultado<Url, FalhaDoPortal> endereco_do_portal(std::string_view origem) {
  auto url = conferir_endereco(origem);
  if (!url) {
    // The log names the setting and the rule it broke; the caller only learns that the
    // configuration is at fault.
    falha_de_configuracao("ORVAN_PORTAL: " + url.erro());
    return erro(FalhaDoPortal::de_configuracao());
  }
  return std::move(url).valor();
}

Resultado<Url, FalhaDoPortal> juntar_rota(const Url& origem, std::string_view rota, std::string_view texto_da_rota) {
  auto url = origem.juntar(rota);
  if (!url) {
    falha_de_configuracao(texto_da_rota);
    return erro(FalhaDoPortal::de_configuracao());
  }
  return std::move(url).valor();
}

Resultado<ClienteDoPortal, FalhaDoPortal> cliente_do_portal(std::chrono::milliseconds limite) {
  auto cliente = montar_cliente(limite);
  if (!cliente) {
    falha_de_configuracao(plataforma::com_a_falha_da_curl("nao foi possivel montar o cliente HTTP"));
    return erro(FalhaDoPortal::de_configuracao());
  }
  return std::move(cliente).valor();
}

Resultado<RespostaDoPortal, FalhaDoPortal> enviar_ao_portal(ClienteDoPortal& cliente, const PedidoAoPortal& pedido,
                                                            std::string_view chamada) {
  auto r = cliente.enviar(pedido);
  if (!r) {
    registrar("[portal] " + std::string(chamada) + ": sem resposta: " + texto_do_erro(r.erro()));
    // The default object has status 0, which is how a caller tells no reply from an HTTP error.
    return erro(FalhaDoPortal{});
  }
  return std::move(r).valor();
}

// Finds the first run of digits directly followed by 's' and returns it as a number, or 0 when
// there is none. In "2 min ou 45s" the 2 is passed over because a space follows it, and the result
// is 45. In "30 s" the number does not touch its letter, so the result is 0.
uint32_t segundos_da_mensagem(std::string_view m) {
  size_t i = 0;
  while (i < m.size()) {
    if (m[i] < '0' || m[i] > '9') {
      ++i;
      continue;
    }
    size_t inicio = i;
    while (i < m.size() && m[i] >= '0' && m[i] <= '9') ++i;
    // Digits that end the text have no unit. This test must also come before m[i] is read below,
    // since i is now past the last character.
    if (i == m.size()) return 0;
    if (m[i] == 's') {
      uint32_t v = 0;
      auto [fim, ec] = std::from_chars(m.data() + inicio, m.data() + i, v);
      // A number too large for 32 bits makes from_chars report an error and counts as no wait, 0.
      return (ec == std::errc() && fim == m.data() + i) ? v : 0;
    }
  }
  return 0;
}

Resultado<RespostaDoPortal, FalhaDoPortal> conferir_resposta(RespostaDoPortal resposta, std::string_view chamada) {
  // Only the status is judged here. A 2xx reply whose body failed or passed the cap still goes
  // through, and ler_registro deals with that afterwards.
  if (resposta.status >= 200 && resposta.status <= 299) return resposta;
  // A body that did not arrive whole, or went past the cap, counts as empty.
  std::string texto = resposta.falha_no_corpo || resposta.passou_do_teto
                          ? std::string()
                          : decodificar_corpo(resposta.corpo, resposta.tipo_de_conteudo);
  // With exceptions turned off, empty or invalid JSON comes back as discarded, and the failure
  // then carries the status alone.
  Json j = Json::parse(texto, nullptr, false);
  FalhaDoPortal f = FalhaDoPortal::com_status(resposta.status);
  if (!j.is_discarded()) {
    if (auto m = mensagem_do_corpo(j)) f.segundos = segundos_da_mensagem(*m);
    // The reason in the body counts only together with a 403; under another status the same body
    // leaves pendente false.
    f.pendente = resposta.status == 403 && conta_pendente(j);
  }
  registrar("[portal] " + std::string(chamada) + ": HTTP " + std::to_string(resposta.status) +
            (f.pendente ? " (conta nao confirmada)" : ""));
  return erro(f);
}

Feito<FalhaDoPortal> corpo_recebido(const RespostaDoPortal& resposta, std::string_view chamada) {
  if (resposta.falha_no_corpo) {
    registrar("[portal] " + std::string(chamada) + ": sem resposta: " + texto_do_erro(*resposta.falha_no_corpo));
    return erro(FalhaDoPortal{});
  }
  return feito;
}

// Both forms log the status. Simples adds the reader's whole message, Detalhada only the error
// category with its line and column. The returned object keeps the 2xx status, so it differs from
// the status 0 of a body that never arrived.
FalhaDoPortal corpo_fora_da_forma(const RespostaDoPortal& resposta, std::string_view chamada, FormaDaLinha forma,
                                  const leitura::ErroDeLeitura& e) {
  std::string linha =
      "[portal] " + std::string(chamada) + ": HTTP " + std::to_string(resposta.status) + " com corpo fora da forma";
  if (forma == FormaDaLinha::Simples)
    linha += ": " + e.mensagem();
  else
    linha += " (" + std::string(e.nome_da_categoria()) + " na linha " + std::to_string(e.linha) + ", coluna " +
             std::to_string(e.coluna) + ")";
  registrar(linha);
  return FalhaDoPortal::com_status(resposta.status);
}

}  // namespace orvan

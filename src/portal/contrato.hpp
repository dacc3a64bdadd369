#pragma once
// The steps every portal call goes through: origin, route, client, send,
// status check, record decoding. Each failing step writes its one log line
// and answers the FalhaDoPortal of that step.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "nucleo/leitura_de_registros.hpp"
#include "portal/cliente_do_portal.hpp"
#include "portal/endereco.hpp"
#include "portal/falha_do_portal.hpp"
#include "registro/registro.hpp"

namespace orvan {

inline constexpr std::chrono::milliseconds kLimiteDoPortal{20000};
inline constexpr std::chrono::milliseconds kLimiteDaSessao{4000};

// The portal origin (`origem` is the build setting ORVAN_PORTAL) through the address rule.
Resultado<Url, FalhaDoPortal> endereco_do_portal(std::string_view origem);

// `rota` resolved against the origin; on failure writes "[portal] configuracao: <texto_da_rota>".
Resultado<Url, FalhaDoPortal> juntar_rota(const Url& origem, std::string_view rota, std::string_view texto_da_rota);

Resultado<ClienteDoPortal, FalhaDoPortal> cliente_do_portal(std::chrono::milliseconds limite);

// Sends; no reply writes "[portal] <chamada>: sem resposta: <texto>" and answers the all-zero object.
Resultado<RespostaDoPortal, FalhaDoPortal> enviar_ao_portal(ClienteDoPortal& cliente, const PedidoAoPortal& pedido,
                                                            std::string_view chamada);

// Passes a 2xx reply on; anything else becomes the logged FalhaDoPortal.
Resultado<RespostaDoPortal, FalhaDoPortal> conferir_resposta(RespostaDoPortal resposta, std::string_view chamada);

uint32_t segundos_da_mensagem(std::string_view mensagem);

// The line of a 2xx body that is out of form.
enum class FormaDaLinha { Simples, Detalhada };

// Whether the body of a 2xx reply arrived; if not, writes the "sem resposta" line.
Feito<FalhaDoPortal> corpo_recebido(const RespostaDoPortal& resposta, std::string_view chamada);
// The "fora da forma" line and object.
FalhaDoPortal corpo_fora_da_forma(const RespostaDoPortal& resposta, std::string_view chamada, FormaDaLinha forma,
                                  const leitura::ErroDeLeitura& e);

// Decodes the 2xx body as record T (found by ADL `declarar_membros`).
template <class T>
Resultado<T, FalhaDoPortal> ler_registro(const RespostaDoPortal& resposta, std::string_view chamada,
                                         FormaDaLinha forma = FormaDaLinha::Simples) {
  if (auto recebido = corpo_recebido(resposta, chamada); !recebido) return erro(recebido.erro());
  // The portal did answer: a body past the cap is out of form, as the reader
  // would say of the whole of it.
  if (resposta.passou_do_teto)
    return erro(
        corpo_fora_da_forma(resposta, chamada, forma, leitura::entrada_grande_demais(*resposta.passou_do_teto)));
  auto r = leitura::ler_registro<T>(resposta.corpo);
  if (!r) return erro(corpo_fora_da_forma(resposta, chamada, forma, r.erro()));
  return std::move(r).valor();
}

}  // namespace orvan

/*
 * Fetches a small published file whole into memory and prepares the base address that file names
 * are resolved against. The fetch resolves the name, runs a capped GET through the context's
 * client and turns each failure into a flag and a text. A bad address, a body over the cap or a
 * status outside 200-299 counts as refused; other client failures count as unreachable.
 */
#include "atualizacao/arquivos_publicados.hpp"

#include <curl/curl.h>

#include "plataforma/curl_tardio.hpp"
#include "portal/endereco.hpp"

namespace orvan::atualizacao {

Resultado<std::string, FalhaDaBusca> buscar_arquivo_pequeno(const ContextoDaAtualizacao& contexto,
                                                            const ArquivoPequeno& arquivo) {
  const std::string nome = arquivo.nome;
  auto endereco = resolver_endereco(contexto.base, nome);
  if (!endereco) return erro(FalhaDaBusca{false, "rota de " + nome + " invalida"});
  // A CDN may compress them unasked; the signature covers the bytes as published.
  Pedido pedido{*endereco, {}, arquivo.limite, true};
  auto colhido = contexto.cliente->colher(pedido, arquivo.teto);
  if (!colhido) {
    const auto& f = colhido.erro();
    if (f.tipo == TipoDeFalha::passou_do_teto)
      return erro(FalhaDaBusca{false, nome + " passou de " + std::to_string(arquivo.teto) + " bytes"});
    return erro(FalhaDaBusca{true, nome + ": " + f.texto});
  }
  const Cabeca& cabeca = colhido->cabeca;
  // The client does not follow redirects, so a 301 or 302 also ends here as refused.
  if (cabeca.status < 200 || cabeca.status > 299)
    return erro(FalhaDaBusca{false, nome + ": HTTP " + cabeca.status_e_razao()});
  return std::move(colhido->corpo);
}

Resultado<std::string> base_da_atualizacao(std::string_view configurada) {
  auto conferido = orvan::conferir_endereco(configurada);
  if (!conferido) return erro("ORVAN_UPDATE: " + conferido.erro());
  // Every published name must resolve inside the folder.
  CURLU* u = curl_url();
  if (!u) return erro(plataforma::com_a_falha_da_curl("ORVAN_UPDATE: sem memoria"));
  std::string base = conferido->texto();
  if (curl_url_set(u, CURLUPART_URL, base.c_str(), 0) == CURLUE_OK) {
    char* caminho = nullptr;
    if (curl_url_get(u, CURLUPART_PATH, &caminho, 0) == CURLUE_OK && caminho) {
      std::string p = caminho;
      curl_free(caminho);
      // Relative resolution replaces whatever follows the last slash: from /a/b the name
      // versao.json gives /a/versao.json, from /a/b/ it gives /a/b/versao.json.
      if (p.empty() || p.back() != '/') {
        p += '/';
        curl_url_set(u, CURLUPART_PATH, p.c_str(), 0);
      }
    }
    char* url = nullptr;
    if (curl_url_get(u, CURLUPART_URL, &url, 0) == CURLUE_OK && url) {
      base = url;
      curl_free(url);
    }
  }
  curl_url_cleanup(u);
  return base;
}

}  // namespace orvan::atualizacao

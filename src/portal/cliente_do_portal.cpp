#include "portal/cliente_do_portal.hpp"

#include <curl/curl.h>

#include <mutex>
#include <string_view>

#include "portal/ajustes_http.hpp"
#include "portal/linha_de_cabecalho.hpp"

namespace orvan {

namespace {

// Header lines of the reply being received. A new status line (after a
// 1xx, for instance) starts the block again; once the final block has ended,
// what follows is chunked trailers, which never count as headers (a trailer
// Set-Cookie must not become the session).
struct Cabecalhos {
  long status = 0;
  bool completos = false;
  std::vector<std::string> set_cookie;
  std::optional<std::string> tipo_de_conteudo;
  std::optional<uint64_t> tamanho;  // Content-Length, when it is a plain decimal number
  bool transferencia = false;       // a Transfer-Encoding, which overrides any Content-Length
  uint64_t teto = 0;                // the body's cap, to stop before reading a longer announced body
  bool anunciou_demais = false;
};

// Saturates: an absurdly long length is still too long.
std::optional<uint64_t> numero_decimal(std::string_view s) {
  if (s.empty()) return std::nullopt;
  uint64_t n = 0;
  for (char ch : s) {
    if (ch < '0' || ch > '9') return std::nullopt;
    const uint64_t d = uint64_t(ch - '0');
    n = n > (UINT64_MAX - d) / 10 ? UINT64_MAX : n * 10 + d;
  }
  return n;
}

size_t ao_cabecalho(char* dados, size_t tamanho, size_t n, void* usuario) {
  auto* c = static_cast<Cabecalhos*>(usuario);
  if (c->completos) return tamanho * n;
  const LinhaDeCabecalho linha = ler_linha_de_cabecalho(std::string_view(dados, tamanho * n));
  switch (linha.tipo) {
    case LinhaDeCabecalho::Tipo::status: {
      const uint64_t teto = c->teto;
      *c = {};
      c->teto = teto;
      c->status = linha.status.value_or(0);
      break;
    }
    case LinhaDeCabecalho::Tipo::fim:
      if (c->status >= 200) {
        c->completos = true;
        // The announced length already passes the cap: the body is not read at all.
        if (c->tamanho && !c->transferencia && *c->tamanho > c->teto) {
          c->anunciou_demais = true;
          return 0;
        }
      }
      break;
    case LinhaDeCabecalho::Tipo::campo:
      if (linha.nome == "set-cookie")
        c->set_cookie.emplace_back(linha.valor);
      else if (linha.nome == "content-type")
        c->tipo_de_conteudo = std::string(linha.valor);
      else if (linha.nome == "content-length")
        c->tamanho = numero_decimal(linha.valor);
      else if (linha.nome == "transfer-encoding")
        c->transferencia = true;
      break;
    case LinhaDeCabecalho::Tipo::outra:
      break;
  }
  return tamanho * n;
}

// The body up to its cap; past it the transfer stops at once, without
// reading the rest.
struct Corpo {
  std::string bytes;
  size_t teto = 0;
  bool passou = false;
};

size_t ao_corpo(char* dados, size_t tamanho, size_t n, void* usuario) {
  auto* c = static_cast<Corpo*>(usuario);
  if (tamanho * n > c->teto - c->bytes.size()) {
    c->passou = true;
    return CURL_WRITEFUNC_ERROR;
  }
  c->bytes.append(dados, tamanho * n);
  return tamanho * n;
}

ErroDoCliente erro_do_curl(CURLcode codigo, const char* detalhe) {
  ErroDoCliente e{curl_easy_strerror(codigo), {}};
  if (detalhe && *detalhe && e.texto != detalhe) e.causas.emplace_back(detalhe);
  return e;
}

bool tem_quebra(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

struct Lista {
  curl_slist* l = nullptr;
  ~Lista() { curl_slist_free_all(l); }
  bool juntar(const std::string& s) {
    curl_slist* n = curl_slist_append(l, s.c_str());
    if (!n) return false;
    l = n;
    return true;
  }
};

}  // namespace

std::string texto_do_erro(const ErroDoCliente& e) {
  std::string t = e.texto;
  for (const auto& c : e.causas) t += ": " + c;
  return t;
}

struct ClienteDoPortal::Dados {
  CURL* curl = nullptr;
  std::chrono::milliseconds limite;
  std::optional<plataforma::ProxyDoSistema> proxy;
  ~Dados() {
    if (curl) curl_easy_cleanup(curl);
  }
};

ClienteDoPortal::ClienteDoPortal(std::unique_ptr<Dados> dados) : dados_(std::move(dados)) {}
ClienteDoPortal::ClienteDoPortal(ClienteDoPortal&&) noexcept = default;
ClienteDoPortal& ClienteDoPortal::operator=(ClienteDoPortal&&) noexcept = default;
ClienteDoPortal::~ClienteDoPortal() = default;

Resultado<ClienteDoPortal, ErroDoCliente> montar_cliente(std::chrono::milliseconds limite) {
  auto dados = std::make_unique<ClienteDoPortal::Dados>();
  dados->curl = nova_alca_http();
  if (!dados->curl) return erro(ErroDoCliente{"libcurl nao deu um cliente HTTP", {}});
  dados->limite = limite;
  dados->proxy = plataforma::proxy_do_sistema();
  return ClienteDoPortal(std::move(dados));
}

Resultado<RespostaDoPortal, ErroDoCliente> ClienteDoPortal::enviar(const PedidoAoPortal& pedido) {
  CURL* c = dados_->curl;
  curl_easy_reset(c);
  // A header value never carries a line break into the request.
  if ((pedido.sessao && tem_quebra(*pedido.sessao))) return erro(ErroDoCliente{"valor de cabecalho invalido", {}});

  std::string url = pedido.url.texto();
  Lista cabecalhos;
  bool montado = true;
  if (pedido.sessao) montado &= cabecalhos.juntar("Cookie: orvan_conta=" + *pedido.sessao);
  if (pedido.corpo_json)
    montado &= cabecalhos.juntar("Content-Type: application/json");
  else if (pedido.metodo == "POST")
    montado &= cabecalhos.juntar("Content-Type:");  // libcurl would add a form type to a POST without body
  if (!montado) return erro(ErroDoCliente{"sem memoria para os cabecalhos", {}});

  char detalhe[CURL_ERROR_SIZE] = {0};
  Cabecalhos recebidos;
  recebidos.teto = pedido.teto_do_corpo;
  Corpo corpo{{}, pedido.teto_do_corpo, false};
  if (!ajustar_cliente_http(c)) return erro(ErroDoCliente{"libcurl recusou a configuracao do cliente", {}});
  apontar_pedido_http(c, url, dados_->proxy);
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(dados_->limite.count()));
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, detalhe);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, ao_cabecalho);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &recebidos);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, ao_corpo);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &corpo);
  if (cabecalhos.l) curl_easy_setopt(c, CURLOPT_HTTPHEADER, cabecalhos.l);
  if (pedido.metodo == "POST") {
    const std::string& dados = pedido.corpo_json ? *pedido.corpo_json : std::string();
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(dados.size()));
    curl_easy_setopt(c, CURLOPT_COPYPOSTFIELDS, dados.c_str());
  } else if (pedido.metodo != "GET") {
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, pedido.metodo.c_str());
  }

  CURLcode rc = curl_easy_perform(c);
  if (rc != CURLE_OK && !recebidos.completos) return erro(erro_do_curl(rc, detalhe));

  RespostaDoPortal r;
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  r.status = static_cast<uint16_t>(status > 0 && status < 65536 ? status : recebidos.status);
  r.set_cookie = std::move(recebidos.set_cookie);
  r.tipo_de_conteudo = std::move(recebidos.tipo_de_conteudo);
  r.corpo = std::move(corpo.bytes);
  if (corpo.passou || recebidos.anunciou_demais)
    r.passou_do_teto = corpo.teto;
  else if (rc != CURLE_OK)
    r.falha_no_corpo = erro_do_curl(rc, detalhe);
  return r;
}

}  // namespace orvan

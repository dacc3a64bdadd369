/*
 * Sends signed requests to an S3 store over one reused libcurl handle. criar settles the base
 * address once; pedir then builds each request, and libcurl calls back into a Transferencia on
 * pedir's stack to send the body, sort the headers and receive the answer. An HTTP error status is
 * still an answer, while network, size and setup failures come back as errors.
 * pedir_com_tentativas repeats what may pass with time, and explicar_resposta turns a refusal into
 * text for the operator.
 */
#include "cliente_s3.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <thread>

#include "base/texto_ascii.hpp"
#include "nucleo/resumo_de_arquivo.hpp"
#include "portal/ajustes_http.hpp"
#include "portal/endereco.hpp"
#include "portal/linha_de_cabecalho.hpp"
#include "xml_s3.hpp"

namespace orvan::publicar {
namespace {

// Error bodies and listings; an object's bytes go to ao_pedaco instead.
constexpr size_t kTetoDoCorpo = 16u << 20;

// What the libcurl callbacks share during one pedir. It only points at the request and the answer,
// so it must not outlive that call.
struct Transferencia {
  const PedidoS3* pedido = nullptr;
  RespostaS3* resposta = nullptr;
  size_t lidos = 0;
  bool passou_do_teto = false;
  // Whether the answer being received is a success: a 2xx status line, or
  // none yet. A malformed status line is none.
  bool sucesso = true;
};

// Hands out the body in pieces until 0 marks its end: 100000 bytes into a 65536-byte buffer go as
// 65536, then 34464, then 0.
size_t ao_ler(char* destino, size_t tamanho, size_t n, void* dados) {
  auto* t = static_cast<Transferencia*>(dados);
  const std::string_view corpo = t->pedido->corpo;
  const size_t k = std::min(tamanho * n, corpo.size() - t->lidos);
  std::copy_n(corpo.data() + t->lidos, k, destino);
  t->lidos += k;
  return k;
}

// Returning less than k makes libcurl stop with CURLE_WRITE_ERROR. That happens when ao_pedaco
// refuses a piece or the body would pass the ceiling; passou_do_teto lets pedir tell the two
// apart.
size_t ao_escrever(char* p, size_t tamanho, size_t n, void* dados) {
  auto* t = static_cast<Transferencia*>(dados);
  const size_t k = tamanho * n;
  // Only a success's body is the object; an error's is the store's XML.
  if (t->pedido->ao_pedaco && t->sucesso) return t->pedido->ao_pedaco(std::string_view(p, k)) ? k : 0;
  // Tested before the append, so the stored body never exceeds 16 MiB.
  if (t->resposta->corpo.size() + k > kTetoDoCorpo) {
    t->passou_do_teto = true;
    return 0;
  }
  t->resposta->corpo.append(p, k);
  return k;
}

// Headers arrive before the body, so sucesso is settled by the time ao_escrever chooses where the
// bytes go. A 100 Continue sets it to false until the final status line sets it again.
size_t ao_cabecalho(char* p, size_t tamanho, size_t n, void* dados) {
  auto* t = static_cast<Transferencia*>(dados);
  LinhaDeCabecalho linha = ler_linha_de_cabecalho(std::string_view(p, tamanho * n));
  if (linha.tipo == LinhaDeCabecalho::Tipo::status) {
    // A new answer (after a 100 Continue): its own status and fields.
    t->resposta->cabecalhos.clear();
    t->sucesso = linha.status && *linha.status >= 200 && *linha.status <= 299;
  } else if (linha.tipo == LinhaDeCabecalho::Tipo::campo) {
    t->resposta->cabecalhos.emplace_back(std::move(linha.nome), std::string(linha.valor));
  }
  return tamanho * n;
}

// Returning 0 lets the transfer go on; another value would abort it. libcurl may report the same
// total several times.
int ao_progresso(void* dados, curl_off_t, curl_off_t, curl_off_t, curl_off_t enviados) {
  auto* t = static_cast<Transferencia*>(dados);
  if (t->pedido->ao_enviar) t->pedido->ao_enviar(static_cast<uint64_t>(enviados));
  return 0;
}

bool nao_reservado(unsigned char c) { return std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~'; }

// Works byte by byte, so a space becomes %20 and a two-byte UTF-8 letter becomes two escapes. The
// hex digits are upper case, as AWS signing expects.
std::string codificar(std::string_view texto, bool manter_barra) {
  static const char* hexa = "0123456789ABCDEF";
  std::string s;
  for (unsigned char c : texto) {
    if (nao_reservado(c) || (manter_barra && c == '/')) {
      s += static_cast<char>(c);
    } else {
      s += '%';
      s += hexa[c >> 4];
      s += hexa[c & 15];
    }
  }
  return s;
}

// Bucket names as the store allows them: 3 to 63 of a-z 0-9 . -
bool bucket_valido(std::string_view b) {
  if (b.size() < 3 || b.size() > 63) return false;
  return std::all_of(b.begin(), b.end(), [](unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
  });
}

bool host_e_endereco(const std::string& host) {
  if (host_local(host)) return true;
  if (host.starts_with("[")) return true;
  return std::all_of(host.begin(), host.end(), [](unsigned char c) { return std::isdigit(c) || c == '.'; });
}

}  // namespace

Resultado<LocalS3> ler_local_s3(std::string_view texto) {
  if (!texto.starts_with("s3://")) return erro("--destino precisa ser s3://BUCKET/PREFIXO/: " + std::string(texto));
  std::string_view resto = texto.substr(5);
  const auto barra = resto.find('/');
  LocalS3 l{std::string(resto.substr(0, barra)),
            barra == std::string_view::npos ? "" : std::string(resto.substr(barra + 1))};
  if (!bucket_valido(l.bucket)) return erro("nome de bucket invalido: " + l.bucket);
  // The closing slash comes before the checks below, so that a final ".." turns into "../" and is
  // caught with the others.
  if (!l.prefixo.empty() && l.prefixo.back() != '/') l.prefixo += '/';
  // Keys made from the prefix must not climb or double their slashes.
  if (l.prefixo.starts_with("/") || l.prefixo.find("//") != std::string::npos ||
      l.prefixo.find("/./") != std::string::npos || l.prefixo.find("/../") != std::string::npos ||
      l.prefixo.starts_with("./") || l.prefixo.starts_with("../"))
    return erro("prefixo invalido: " + l.prefixo);
  if (std::any_of(l.prefixo.begin(), l.prefixo.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; }))
    return erro("prefixo com caractere de controle");
  return l;
}

// Keys keep their slashes as path separators; in a query value a slash becomes %2F.
std::string codificar_chave(std::string_view chave) { return codificar(chave, true); }
std::string codificar_valor(std::string_view valor) { return codificar(valor, false); }

// Fills only these five fields. A caller that has the body's hash, or wants ao_pedaco or
// ao_enviar, sets them on the result.
PedidoS3 pedido_s3(std::string metodo, std::string chave, std::string consulta, Cabecalhos cabecalhos,
                   std::string_view corpo) {
  PedidoS3 p;
  p.metodo = std::move(metodo);
  p.chave = std::move(chave);
  p.consulta = std::move(consulta);
  p.cabecalhos = std::move(cabecalhos);
  p.corpo = corpo;
  return p;
}

// The first field of that name, compared without regard to case, as HTTP header names are.
std::optional<std::string> RespostaS3::cabecalho(std::string_view nome) const {
  for (const auto& [n, v] : cabecalhos)
    if (igual_sem_caixa_ascii(n, nome)) return v;
  return std::nullopt;
}

std::string RespostaS3::codigo() const { return texto_xml(corpo, "Code"); }

Resultado<std::unique_ptr<ClienteS3>> ClienteS3::criar(const ConfiguracaoAws& configuracao, const std::string& bucket,
                                                       std::optional<bool> estilo_caminho) {
  const std::string texto =
      configuracao.endpoint.empty() ? "https://s3." + configuracao.regiao + ".amazonaws.com" : configuracao.endpoint;
  auto url = conferir_endereco(texto);
  if (!url) return erro("endpoint " + texto + ": " + url.erro());
  std::string base = url->texto();
  // endereco appends the key and the query to this base, which a "?" or "#" already in it would
  // break.
  if (url->texto().find('?') != std::string::npos || url->texto().find('#') != std::string::npos)
    return erro("endpoint com consulta: " + texto);
  while (base.ends_with("/")) base.pop_back();
  // An explicit estilo_caminho wins. Otherwise a bucket with a dot goes in the path, because a
  // wildcard TLS certificate covers a single label before the store's name.
  const bool caminho = estilo_caminho.value_or(host_e_endereco(url->host()) || bucket.find('.') != std::string::npos);
  if (caminho) {
    base += "/" + bucket;
  } else {
    const auto apos_esquema = base.find("://") + 3;
    base.insert(apos_esquema, bucket + ".");
  }
  // Created after the checks, so their early returns have no handle to free. The client owns it
  // from here and frees it in its destructor.
  CURL* c = nova_alca_http();
  if (!c) return erro("libcurl nao deu um cliente HTTP");
  return std::unique_ptr<ClienteS3>(new ClienteS3(c, configuracao, bucket, std::move(base)));
}

// The system proxy is read once and serves all of this client's requests.
ClienteS3::ClienteS3(void* curl, ConfiguracaoAws configuracao, std::string bucket, std::string base)
    : curl_(curl),
      configuracao_(std::move(configuracao)),
      bucket_(std::move(bucket)),
      base_(std::move(base)),
      proxy_(plataforma::proxy_do_sistema()) {}

ClienteS3::~ClienteS3() { curl_easy_cleanup(static_cast<CURL*>(curl_)); }

// Encodes the key but takes `consulta` as it is, so the caller must have encoded its values. An
// empty key addresses the bucket itself.
std::string ClienteS3::endereco(const std::string& chave, const std::string& consulta) const {
  std::string u = base_ + "/" + codificar_chave(chave);
  if (!consulta.empty()) u += "?" + consulta;
  return u;
}

// Performs one request, without retries. The handle is shared by all calls, so one client must not
// run two requests at the same time.
Resultado<RespostaS3> ClienteS3::pedir(const PedidoS3& pedido) {
  CURL* c = static_cast<CURL*>(curl_);
  // Each request starts from the shared settings; the connection is kept.
  curl_easy_reset(c);
  if (!ajustar_cliente_http(c)) return erro("libcurl recusou a configuracao do cliente");

  // A hash supplied by the caller spares reading the body a second time; an empty one is computed
  // here.
  Resultado<std::string> hash = pedido.corpo_sha256;
  if (pedido.corpo_sha256.empty()) hash = sha256_dos_bytes(pedido.corpo);
  if (!hash) return erro(hash.erro());
  // A copy, so that a repeated request does not gather the added headers twice.
  Cabecalhos cabecalhos = pedido.cabecalhos;
  cabecalhos.emplace_back("x-amz-content-sha256", *hash);
  if (!configuracao_.credenciais.token_de_sessao.empty())
    cabecalhos.emplace_back("x-amz-security-token", configuracao_.credenciais.token_de_sessao);
  curl_slist* lista = nullptr;
  for (const auto& [nome, valor] : cabecalhos) {
    const std::string linha = nome + ": " + valor;
    // On failure curl_slist_append returns null and leaves the old list alone; keeping the result
    // apart lets that list still be freed.
    curl_slist* nova = curl_slist_append(lista, linha.c_str());
    if (!nova) {
      curl_slist_free_all(lista);
      return erro("sem memoria para os cabecalhos");
    }
    lista = nova;
  }
  // libcurl keeps only the pointer, so the list must live through curl_easy_perform; dona frees it
  // on every return from here on.
  const std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> dona(lista, curl_slist_free_all);

  RespostaS3 resposta;
  Transferencia t{&pedido, &resposta};
  char detalhe[CURL_ERROR_SIZE] = {};
  const std::string regiao = "aws:amz:" + configuracao_.regiao + ":s3";
  apontar_pedido_http(c, endereco(pedido.chave, pedido.consulta), proxy_);
  // The chain stops at the first refused option, and ok is tested once the method is set. SigV4
  // signs with the user name as access key and the password as secret. Redirects are not followed,
  // since the signature covers the host. ao_progresso is called only with NOPROGRESS at 0.
  bool ok = curl_easy_setopt(c, CURLOPT_AWS_SIGV4, regiao.c_str()) == CURLE_OK &&
            curl_easy_setopt(c, CURLOPT_USERNAME, configuracao_.credenciais.chave_de_acesso.c_str()) == CURLE_OK &&
            curl_easy_setopt(c, CURLOPT_PASSWORD, configuracao_.credenciais.segredo.c_str()) == CURLE_OK &&
            curl_easy_setopt(c, CURLOPT_HTTPHEADER, lista) == CURLE_OK &&
            curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK &&
            curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 30L) == CURLE_OK &&
            // A transfer that moves nothing for a minute is a cut network.
            curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L) == CURLE_OK &&
            curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 60L) == CURLE_OK &&
            curl_easy_setopt(c, CURLOPT_ERRORBUFFER, detalhe) == CURLE_OK &&
            curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, ao_cabecalho) == CURLE_OK &&
            curl_easy_setopt(c, CURLOPT_HEADERDATA, &t) == CURLE_OK &&
            curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, ao_escrever) == CURLE_OK &&
            curl_easy_setopt(c, CURLOPT_WRITEDATA, &t) == CURLE_OK &&
            curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L) == CURLE_OK &&
            curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, ao_progresso) == CURLE_OK &&
            curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t) == CURLE_OK;
  if (pedido.metodo == "HEAD") {
    ok = ok && curl_easy_setopt(c, CURLOPT_NOBODY, 1L) == CURLE_OK;
  } else if (pedido.metodo == "PUT") {
    // The size is declared up front so that the body goes with a Content-Length instead of in
    // chunks.
    ok = ok && curl_easy_setopt(c, CURLOPT_UPLOAD, 1L) == CURLE_OK &&
         curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(pedido.corpo.size())) == CURLE_OK &&
         curl_easy_setopt(c, CURLOPT_READFUNCTION, ao_ler) == CURLE_OK &&
         curl_easy_setopt(c, CURLOPT_READDATA, &t) == CURLE_OK;
  } else if (pedido.metodo == "POST") {
    // libcurl does not copy POSTFIELDS and would look for a closing NUL without the explicit size.
    ok = ok && curl_easy_setopt(c, CURLOPT_POST, 1L) == CURLE_OK &&
         curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(pedido.corpo.size())) == CURLE_OK &&
         curl_easy_setopt(c, CURLOPT_POSTFIELDS, pedido.corpo.data()) == CURLE_OK;
  } else if (pedido.metodo == "DELETE") {
    ok = ok && curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, "DELETE") == CURLE_OK;
  } else if (pedido.metodo != "GET") {
    return erro("metodo nao suportado: " + pedido.metodo);
  }
  if (!ok) return erro("libcurl recusou o pedido (sem assinatura AWS SigV4 nesta libcurl?)");

  const CURLcode r = curl_easy_perform(c);
  // detalhe and lista end with this call while the handle lives on, so it must stop pointing at
  // them.
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, nullptr);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, nullptr);
  // Comes first because passing the ceiling also ends as CURLE_WRITE_ERROR. That code with
  // ao_pedaco set skips the next test and gets its own message further down.
  if (t.passou_do_teto) return erro("resposta grande demais de " + endereco(pedido.chave));
  if (r != CURLE_OK && !(r == CURLE_WRITE_ERROR && pedido.ao_pedaco)) {
    // detalhe holds libcurl's specific message when there is one; otherwise the general text for
    // the code is used.
    std::string texto = detalhe[0] ? std::string(detalhe) : std::string(curl_easy_strerror(r));
    return erro(std::move(texto));
  }
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  resposta.status = status;
  if (r != CURLE_OK) return erro("gravacao interrompida de " + endereco(pedido.chave));
  return resposta;
}

// Known causes come first, with what the operator can do; the rest becomes a line such as "PUT
// demo/a: HTTP 500 InternalError (...)". A 403 without a code counts as refused credentials, since
// an answer to HEAD has no body to carry one.
std::string explicar_resposta(const PedidoS3& pedido, const RespostaS3& resposta) {
  const std::string codigo = resposta.codigo();
  const std::string mensagem = texto_xml(resposta.corpo, "Message");
  const std::string o_que = pedido.metodo + " " + (pedido.chave.empty() ? "(bucket)" : pedido.chave);
  if (codigo == "InvalidAccessKeyId" || codigo == "SignatureDoesNotMatch" || codigo == "InvalidToken" ||
      codigo == "ExpiredToken" || codigo == "AccessDenied" || (resposta.status == 403 && codigo.empty()))
    return "credenciais recusadas pelo servidor (" + (codigo.empty() ? std::string("403") : codigo) + ") em " + o_que +
           ": confira AWS_ACCESS_KEY_ID, AWS_SECRET_ACCESS_KEY, AWS_SESSION_TOKEN ou o perfil";
  if (codigo == "NoSuchBucket") return "o bucket nao existe no servidor (NoSuchBucket)";
  if (codigo == "RequestTimeTooSkewed")
    return "o servidor recusou o relogio desta maquina (RequestTimeTooSkewed): acerte a hora e rode de novo";
  std::string s = o_que + ": HTTP " + std::to_string(resposta.status);
  if (!codigo.empty()) s += " " + codigo;
  if (!mensagem.empty()) s += " (" + mensagem + ")";
  return s;
}

std::string falha_de_rede(const std::string& texto) {
  return "rede: " + texto + "; rode o mesmo comando de novo: o que ja esta no bucket nao e enviado outra vez";
}

// Any failure without an answer is worth repeating, whatever its cause. The codes are tested
// besides the status because S3 sends RequestTimeout with a 400.
bool vale_outra_tentativa(const Resultado<RespostaS3>& r) {
  if (!r) return true;
  return r->status >= 500 || r->codigo() == "SlowDown" || r->codigo() == "RequestTimeout";
}

// With vezes 4 and a pausa of one second it waits 1, 2 and 4 seconds, then returns the fourth
// result, good or bad. At least one request is made even when vezes is 0. Each attempt starts
// over, so ao_pedaco may receive the same bytes again.
Resultado<RespostaS3> pedir_com_tentativas(ClienteS3& cliente, const PedidoS3& pedido, const Tentativas& tentativas) {
  auto pausa = tentativas.pausa;
  for (int vez = 1;; ++vez) {
    auto r = cliente.pedir(pedido);
    if (vez >= tentativas.vezes || !vale_outra_tentativa(r)) return r;
    // esperar, when set, takes the place of the real sleep.
    if (tentativas.esperar)
      tentativas.esperar(pausa);
    else
      std::this_thread::sleep_for(pausa);
    pausa *= 2;
  }
}

}  // namespace orvan::publicar

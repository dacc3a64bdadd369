/*
 * Runs HTTP GETs over one reused libcurl handle and passes the answer's head, then its body, to
 * the caller's callbacks. Each request keeps its state in a Transferencia on the stack, which the
 * header, body and progress callbacks reach through a pointer. That state records whether the
 * request was stopped by a callback or by the read time-out, so the two can be told apart from
 * transport errors afterwards. Collecting a whole body under a cap is built on the same streaming
 * path, and address resolution uses libcurl's URL parser.
 */
#include "atualizacao/cliente_de_atualizacao.hpp"

#include <curl/curl.h>

#include "base/texto_ascii.hpp"
#include "plataforma/curl_tardio.hpp"
#include "portal/ajustes_http.hpp"
#include "portal/linha_de_cabecalho.hpp"

namespace orvan::atualizacao {

namespace {

using Relogio = std::chrono::steady_clock;

// Whole seconds read as seconds, the rest as milliseconds: 30000 gives "30 s", 1500 gives "1500
// ms".
std::string texto_dos_prazos(std::chrono::milliseconds d) {
  if (d.count() % 1000 == 0) return std::to_string(d.count() / 1000) + " s";
  return std::to_string(d.count()) + " ms";
}

// State of one request, reached from libcurl's callbacks.
struct Transferencia {
  CURL* curl = nullptr;
  const AoCabecalho* ao_cabecalho = nullptr;
  const AoPedaco* ao_pedaco = nullptr;
  std::chrono::milliseconds leitura{};
  Cabeca cabeca;
  // Also marks where the head ends: header lines arriving after it is set are dropped as trailers.
  bool cabeca_entregue = false;
  // libcurl reports a stop by callback as an error; this flag lets `pedir` answer it as a normal
  // end.
  bool parado_por_nos = false;  // a callback asked to stop
  bool leitura_esgotada = false;
  // No real count is negative, so the first progress call registers as movement and restarts the
  // clock.
  curl_off_t ultimo_recebido = -1;
  Relogio::time_point ultimo_movimento = Relogio::now();

  // Hands the head over once; false when the caller stops there.
  bool entregar_cabeca() {
    if (cabeca_entregue) return true;
    // Set before the callback runs, so a head is offered once whatever the callback answers.
    cabeca_entregue = true;
    // The final answer's status, whatever status lines came before it.
    long final = 0;
    // When libcurl has no code to give, the status parsed from the status line stays.
    if (curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &final) == CURLE_OK && final > 0)
      cabeca.status = static_cast<int>(final);
    // The phrase comes from the table and not from the server, so HTTP/2 answers, which carry
    // none, get one as well.
    cabeca.razao = std::string(razao_padrao(cabeca.status));
    // An empty callback is accepted and means go on.
    if (*ao_cabecalho && !(*ao_cabecalho)(cabeca)) {
      parado_por_nos = true;
      return false;
    }
    return true;
  }
};

// libcurl passes the byte count in the fourth-from-last sense of size times n, with size fixed at
// 1. Returning any other number than `n` aborts the transfer.
size_t ao_cabecalho_curl(char* dados, size_t, size_t n, void* p) {
  auto& t = *static_cast<Transferencia*>(p);
  t.ultimo_movimento = Relogio::now();
  // What comes after the final answer's head is chunked trailers, not fields
  // of the answer.
  if (t.cabeca_entregue) return n;
  LinhaDeCabecalho linha = ler_linha_de_cabecalho(std::string_view(dados, n));
  switch (linha.tipo) {
    case LinhaDeCabecalho::Tipo::status:
      // A new head (an interim 1xx answer may come first).
      t.cabeca = Cabeca{};
      // Fields gathered from an earlier head are discarded with it. An unreadable status becomes
      // 0, which keeps the blank line below from delivering the head.
      t.cabeca.status = linha.status.value_or(0);
      break;
    case LinhaDeCabecalho::Tipo::fim:
      // The blank line closes a head. Interim ones, such as 103, stay below 200 and are not
      // delivered; 0 aborts when the caller refuses the head.
      if (t.cabeca.status >= 200 && !t.entregar_cabeca()) return 0;
      break;
    case LinhaDeCabecalho::Tipo::campo:
      t.cabeca.campos.emplace_back(std::move(linha.nome), std::string(linha.valor));
      break;
    case LinhaDeCabecalho::Tipo::outra:
      break;
  }
  return n;
}

size_t ao_corpo_curl(char* dados, size_t, size_t n, void* p) {
  auto& t = *static_cast<Transferencia*>(p);
  t.ultimo_movimento = Relogio::now();
  // Covers a head not delivered at its blank line, so the caller sees the head before the first
  // piece.
  if (!t.entregar_cabeca()) return CURL_WRITEFUNC_ERROR;
  if (*t.ao_pedaco && !(*t.ao_pedaco)(std::string_view(dados, n))) {
    t.parado_por_nos = true;
    return CURL_WRITEFUNC_ERROR;
  }
  return n;
}

// The read time-out: no byte for `leitura` ends the request. libcurl's own
// low-speed check only counts whole seconds; this one takes any duration.
int ao_progresso_curl(void* p, curl_off_t, curl_off_t recebido, curl_off_t, curl_off_t) {
  auto& t = *static_cast<Transferencia*>(p);
  auto agora = Relogio::now();
  // Any change counts, not only growth, so a counter that starts over is also movement.
  if (recebido != t.ultimo_recebido) {
    t.ultimo_recebido = recebido;
    t.ultimo_movimento = agora;
    return 0;
  }
  // Checked only when libcurl calls this function, about once a second on an idle transfer, so the
  // stop can come somewhat later than `leitura`. Returning nonzero aborts the request.
  if (agora - t.ultimo_movimento >= t.leitura) {
    t.leitura_esgotada = true;
    return 1;
  }
  return 0;
}

}  // namespace

std::optional<std::string> Cabeca::campo(std::string_view nome) const {
  // Fields are kept in arrival order, so with repeated names the first one wins.
  for (const auto& [n, v] : campos)
    if (igual_sem_caixa_ascii(n, nome)) return v;
  return std::nullopt;
}

std::string Cabeca::status_e_razao() const {
  std::string s = std::to_string(status);
  // A status without a phrase is written alone, as "599", with no trailing space.
  if (!razao.empty()) s += " " + razao;
  return s;
}

Resultado<std::unique_ptr<ClienteDeAtualizacao>> ClienteDeAtualizacao::criar(Prazos prazos) {
  CURL* c = nova_alca_http();
  if (!c) return erro("libcurl nao deu um cliente HTTP");
  // These options stay on the handle for all its requests. Redirects are not followed, so a 3xx
  // reaches the caller as the answer. NOPROGRESS must be 0, or libcurl would not call the progress
  // function and the read time-out would not work.
  bool ok =  // Larger pieces mean fewer writes for big files; memory stays bounded by one piece.
      curl_easy_setopt(c, CURLOPT_BUFFERSIZE, 256L * 1024) == CURLE_OK &&
      curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(prazos.conexao.count())) == CURLE_OK &&
      curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK &&
      curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L) == CURLE_OK &&
      curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, ao_cabecalho_curl) == CURLE_OK &&
      curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, ao_corpo_curl) == CURLE_OK &&
      curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, ao_progresso_curl) == CURLE_OK;
  if (!ok) {
    // No object owns the handle yet, so it must be released here; after construction the
    // destructor does it.
    curl_easy_cleanup(c);
    return erro("libcurl recusou a configuracao do cliente");
  }
  // The constructor is private, which rules out std::make_unique.
  return std::unique_ptr<ClienteDeAtualizacao>(new ClienteDeAtualizacao(prazos, c));
}

ClienteDeAtualizacao::ClienteDeAtualizacao(Prazos prazos, void* curl) : prazos_(prazos), curl_(curl) {}

ClienteDeAtualizacao::~ClienteDeAtualizacao() { curl_easy_cleanup(static_cast<CURL*>(curl_)); }

Resultado<Cabeca> ClienteDeAtualizacao::pedir(const Pedido& pedido, const AoCabecalho& ao_cabecalho,
                                              const AoPedaco& ao_pedaco) {
  // Held for the whole transfer, callbacks included. A callback must not call `pedir` or `colher`
  // on the same client, as this mutex cannot be locked twice by one thread.
  std::lock_guard trava(trava_);
  CURL* c = static_cast<CURL*>(curl_);
  Transferencia t;
  t.curl = c;
  t.ao_cabecalho = &ao_cabecalho;
  t.ao_pedaco = &ao_pedaco;
  t.leitura = prazos_.leitura;

  curl_slist* lista = nullptr;
  for (const auto& [nome, valor] : pedido.cabecalhos) {
    std::string linha = nome + ": " + valor;
    // On failure the append returns null and leaves the old list untouched, so the result goes to
    // a second pointer and the old list can still be freed.
    curl_slist* nova = curl_slist_append(lista, linha.c_str());
    if (!nova) {
      curl_slist_free_all(lista);
      return erro("sem memoria para os cabecalhos");
    }
    lista = nova;
  }
  char detalhe[CURL_ERROR_SIZE] = {};
  apontar_pedido_http(c, pedido.endereco, proxy_);
  curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  // "": every coding this libcurl decodes is accepted and decoded; null: the
  // body's bytes as they travel, which a range counts in.
  curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, pedido.decodificar ? "" : nullptr);
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, lista);
  // Set on every request because the handle remembers the previous value; 0 removes a limit left
  // by an earlier request.
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, pedido.limite_total ? static_cast<long>(pedido.limite_total->count()) : 0L);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, detalhe);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);

  CURLcode r = curl_easy_perform(c);

  // The handle outlives this call, so it must let go of the header list, freed just below, and of
  // the error buffer, which is on this stack frame.
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, nullptr);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, nullptr);
  curl_slist_free_all(lista);

  // The order matters: both kinds of stop also make `r` an error. A stop by callback is a success
  // here, and the read time-out gets its own text instead of libcurl's abort message.
  if (t.parado_por_nos) return t.cabeca;
  if (t.leitura_esgotada) return erro("nenhum dado do servidor em " + texto_dos_prazos(prazos_.leitura));
  if (r != CURLE_OK) {
    // The buffer stays empty when libcurl has no detail; the generic text for the code is used
    // then.
    std::string texto = detalhe[0] ? std::string(detalhe) : std::string(curl_easy_strerror(r));
    return erro(std::move(texto));
  }
  // An answer without a body ends before any piece arrives.
  if (!t.entregar_cabeca()) return t.cabeca;
  return t.cabeca;
}

Resultado<Colhido, FalhaDaColheita> ClienteDeAtualizacao::colher(const Pedido& pedido, uint64_t teto) {
  std::string corpo;
  bool passou = false;
  // Refusing the head here spares the download of an error page's body.
  AoCabecalho cab = [](const Cabeca& c) { return c.status >= 200 && c.status <= 299; };
  AoPedaco pedaco = [&](std::string_view p) {
    // Tested before appending, so the held body never exceeds the cap. With a cap of 4096 and 4000
    // bytes held, a piece of 96 is accepted and one of 97 stops the request.
    if (corpo.size() + p.size() > teto) {
      passou = true;
      return false;
    }
    corpo.append(p);
    return true;
  };
  auto r = pedir(pedido, cab, pedaco);
  if (!r) return erro(FalhaDaColheita{TipoDeFalha::sem_resposta, r.erro()});
  // Stopping at the cap makes `pedir` answer a head as if all went well, so this flag alone tells
  // that the body is incomplete.
  if (passou) return erro(FalhaDaColheita{TipoDeFalha::passou_do_teto, "passou de " + std::to_string(teto) + " bytes"});
  if (r->status < 200 || r->status > 299) corpo.clear();
  return Colhido{std::move(*r), std::move(corpo)};
}

Resultado<std::string> resolver_endereco(std::string_view base, std::string_view relativo) {
  iniciar_curl();
  CURLU* u = curl_url();
  if (!u) return erro(plataforma::com_a_falha_da_curl("sem memoria"));
  std::string b(base), rel(relativo);
  CURLUcode r = curl_url_set(u, CURLUPART_URL, b.c_str(), 0);
  // Setting a URL on a handle that already holds one resolves it against the first: /a/ with
  // manifest.sig gives /a/manifest.sig. An absolute URL replaces the base altogether.
  if (r == CURLUE_OK) r = curl_url_set(u, CURLUPART_URL, rel.c_str(), 0);
  char* texto = nullptr;
  if (r == CURLUE_OK) r = curl_url_get(u, CURLUPART_URL, &texto, 0);
  // The text from curl_url_get is a separate allocation, so it survives this cleanup and needs its
  // own curl_free.
  curl_url_cleanup(u);
  if (r != CURLUE_OK) return erro(std::string(curl_url_strerror(r)));
  std::string saida(texto);
  curl_free(texto);
  return saida;
}

// The phrases of the IANA HTTP status code registry (RFC 9110 and the RFCs
// that register the rest). 306 and 418 are registered as unused and 509 is
// not registered: they have no phrase.
std::string_view razao_padrao(int status) {
  switch (status) {
    case 100:
      return "Continue";
    case 101:
      return "Switching Protocols";
    case 102:
      return "Processing";
    case 103:
      return "Early Hints";
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 202:
      return "Accepted";
    case 203:
      return "Non-Authoritative Information";
    case 204:
      return "No Content";
    case 205:
      return "Reset Content";
    case 206:
      return "Partial Content";
    case 207:
      return "Multi-Status";
    case 208:
      return "Already Reported";
    case 226:
      return "IM Used";
    case 300:
      return "Multiple Choices";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 303:
      return "See Other";
    case 304:
      return "Not Modified";
    case 305:
      return "Use Proxy";
    case 307:
      return "Temporary Redirect";
    case 308:
      return "Permanent Redirect";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 402:
      return "Payment Required";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 406:
      return "Not Acceptable";
    case 407:
      return "Proxy Authentication Required";
    case 408:
      return "Request Timeout";
    case 409:
      return "Conflict";
    case 410:
      return "Gone";
    case 411:
      return "Length Required";
    case 412:
      return "Precondition Failed";
    case 413:
      return "Content Too Large";
    case 414:
      return "URI Too Long";
    case 415:
      return "Unsupported Media Type";
    case 416:
      return "Range Not Satisfiable";
    case 417:
      return "Expectation Failed";
    case 421:
      return "Misdirected Request";
    case 422:
      return "Unprocessable Content";
    case 423:
      return "Locked";
    case 424:
      return "Failed Dependency";
    case 425:
      return "Too Early";
    case 426:
      return "Upgrade Required";
    case 428:
      return "Precondition Required";
    case 429:
      return "Too Many Requests";
    case 431:
      return "Request Header Fields Too Large";
    case 451:
      return "Unavailable For Legal Reasons";
    case 500:
      return "Internal Server Error";
    case 501:
      return "Not Implemented";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    case 504:
      return "Gateway Timeout";
    case 505:
      return "HTTP Version Not Supported";
    case 506:
      return "Variant Also Negotiates";
    case 507:
      return "Insufficient Storage";
    case 508:
      return "Loop Detected";
    case 510:
      return "Not Extended";
    case 511:
      return "Network Authentication Required";
    // Also covers 0, the status of a head whose status line could not be read.
    default:
      return "";
  }
}

}  // namespace orvan::atualizacao

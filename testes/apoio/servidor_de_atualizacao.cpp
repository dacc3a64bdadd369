/*
 * Serves the files of one folder over local HTTP or HTTPS and spoils chosen answers on request, so
 * a test can see how a download client copes. A constructor binds a port and starts a listening
 * thread, and requests are answered by httplib while the test thread queues failures and reads
 * back what was asked. Each request is logged and takes at most one queued failure under `trava_`,
 * which then shapes the status, headers or body. The body is streamed later by a callback, which
 * can stop early or park until released.
 */
#include "servidor_de_atualizacao.hpp"

#include <zlib.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>

#include "comum/porta_exclusiva.hpp"

namespace orvan::teste {

namespace fs = std::filesystem;

namespace {

constexpr size_t kPedaco = 256 * 1024;

// "bytes=N-" -> N; anything else is served as a whole file.
std::optional<uint64_t> inicio_do_range(const std::string& valor) {
  // For "bytes=100-" the size is 10, so 3 characters are taken from index 6: "100". "bytes=-"
  // leaves an empty number and is refused, as is "bytes=0-99", which does not end in a dash.
  if (valor.rfind("bytes=", 0) != 0 || valor.back() != '-') return std::nullopt;
  std::string n = valor.substr(6, valor.size() - 7);
  if (n.empty() || n.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  return std::stoull(n);
}

// The gzip form of `dados` (RFC 1952).
std::string em_gzip(const std::string& dados) {
  z_stream z{};
  // 15 window bits, plus 16: a gzip header and trailer instead of zlib's.
  if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("deflateInit2 falhou");
  // The single deflate call below has to fit everything, so the buffer starts at zlib's upper
  // bound and is cut to `total_out` afterwards.
  std::string saida(deflateBound(&z, static_cast<uLong>(dados.size())) + 32, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(dados.data()));
  z.avail_in = static_cast<uInt>(dados.size());
  z.next_out = reinterpret_cast<Bytef*>(saida.data());
  z.avail_out = static_cast<uInt>(saida.size());
  const int r = deflate(&z, Z_FINISH);
  saida.resize(z.total_out);
  deflateEnd(&z);
  // Checked only after deflateEnd, so the zlib state is released before the throw.
  if (r != Z_STREAM_END) throw std::runtime_error("deflate nao terminou");
  return saida;
}

}  // namespace

ServidorDeAtualizacao::ServidorDeAtualizacao(fs::path pasta)
    : pasta_(std::move(pasta)), servidor_(std::make_unique<httplib::Server>()) {
  // Binding happens before the thread starts, so `porta_` is settled and base() is usable once the
  // constructor returns.
  porta_ = servidor_->bind_to_any_port("127.0.0.1");
  if (porta_ <= 0) throw std::runtime_error("servidor de teste sem porta");
  escutar();
}

ServidorDeAtualizacao::ServidorDeAtualizacao(fs::path pasta, int porta_fixa)
    : pasta_(std::move(pasta)), servidor_(std::make_unique<httplib::Server>()) {
  ferramentas::porta_exclusiva(*servidor_);
  if (!servidor_->bind_to_port("127.0.0.1", porta_fixa)) throw std::runtime_error("porta de teste ocupada");
  porta_ = porta_fixa;
  escutar();
}

#ifdef CPPHTTPLIB_OPENSSL_SUPPORT
ServidorDeAtualizacao::ServidorDeAtualizacao(fs::path pasta, const Tls& tls)
    : pasta_(std::move(pasta)),
      servidor_(std::make_unique<httplib::SSLServer>(tls.certificado.c_str(), tls.chave.c_str())),
      tls_(true) {
  if (!servidor_->is_valid()) throw std::runtime_error("servidor https de teste sem certificado");
  porta_ = servidor_->bind_to_any_port("127.0.0.1");
  if (porta_ <= 0) throw std::runtime_error("servidor de teste sem porta");
  escutar();
}
#endif

void ServidorDeAtualizacao::escutar() {
  servidor_->Get(R"(/(.*))", [this](const httplib::Request& req, httplib::Response& res) { responder(req, res); });
  escuta_ = std::thread([this] {
    servidor_->listen_after_bind();
    // Lets the wait below end even if listening returns at once and is_running() is never seen
    // true.
    escuta_terminou_ = true;
  });
  // httplib 0.11's stop() does nothing before the accept loop has started
  // (and that loop would then never end): wait for it to run.
  while (!servidor_->is_running() && !escuta_terminou_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

ServidorDeAtualizacao::~ServidorDeAtualizacao() {
  // Must come first: a parked answer waits for `soltos_` with no time limit, and the join below
  // would wait for it too.
  soltar();
  servidor_->stop();
  if (escuta_.joinable()) escuta_.join();
}

std::string ServidorDeAtualizacao::base() const {
  return (tls_ ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(porta_) + "/";
}

// `caminho` is compared with the whole request path, so it needs the leading slash, as in
// "/a.bin".
void ServidorDeAtualizacao::comprimir(const std::string& caminho) {
  std::lock_guard t(trava_);
  comprimidos_.insert(caminho);
}

void ServidorDeAtualizacao::falhar(FalhaDoServidor falha, int vezes) {
  std::lock_guard t(trava_);
  // One entry is used up per request, in order; a `vezes` of zero or less queues nothing.
  for (int i = 0; i < vezes; ++i) falhas_.push_back(falha);
}

void ServidorDeAtualizacao::falhar_em(const std::string& prefixo, FalhaDoServidor falha, int vezes) {
  std::lock_guard t(trava_);
  for (int i = 0; i < vezes; ++i) falhas_em_.emplace_back(prefixo, falha);
}

std::vector<PedidoVisto> ServidorDeAtualizacao::pedidos() const {
  std::lock_guard t(trava_);
  return pedidos_;
}

// True as soon as an answer is parked, including one parked before the call; false if `limite`
// runs out first.
bool ServidorDeAtualizacao::esperar_parada(std::chrono::milliseconds limite) {
  std::unique_lock t(trava_);
  return mudou_.wait_for(t, limite, [this] { return parados_ > 0; });
}

void ServidorDeAtualizacao::soltar() {
  std::lock_guard t(trava_);
  // Nothing here sets this back to false, so later answers of type `parar` no longer wait.
  soltos_ = true;
  mudou_.notify_all();
}

void ServidorDeAtualizacao::responder(const httplib::Request& req, httplib::Response& res) {
  std::optional<FalhaDoServidor> falha;
  bool comprimido = false;
  {
    std::lock_guard t(trava_);
    PedidoVisto visto{req.path, std::nullopt, req.get_header_value("User-Agent"), std::nullopt};
    if (req.has_header("Range")) visto.range = req.get_header_value("Range");
    if (req.has_header("Accept-Encoding")) visto.codificacoes = req.get_header_value("Accept-Encoding");
    pedidos_.push_back(std::move(visto));
    comprimido = comprimidos_.count(req.path) > 0;
    // A failure queued for a matching path prefix wins, and the general queue then keeps its own
    // entry for a later request.
    auto em = std::find_if(falhas_em_.begin(), falhas_em_.end(),
                           [&](const auto& f) { return req.path.starts_with(f.first); });
    if (em != falhas_em_.end()) {
      falha = em->second;
      falhas_em_.erase(em);
    } else if (!falhas_.empty()) {
      falha = falhas_.front();
      falhas_.pop_front();
    }
  }
  using Tipo = FalhaDoServidor::Tipo;
  if (falha && falha->tipo == Tipo::status) {
    res.status = falha->status;
    res.set_content("falha de teste", "text/plain");
    return;
  }
  const std::string relativo = req.matches[1];
  // Refuses any path containing two dots in a row, even inside a plain name such as "a..b".
  if (relativo.find("..") != std::string::npos) {
    res.status = 403;
    return;
  }
  const fs::path arquivo = pasta_ / relativo;
  std::error_code ec;
  if (!fs::is_regular_file(arquivo, ec)) {
    res.status = 404;
    res.set_content("nao ha", "text/plain");
    return;
  }
  const uint64_t tamanho = fs::file_size(arquivo, ec);
  // The compressed form ignores Range and goes out whole with status 200; of the failures, only
  // `status` affects it.
  if (comprimido) {
    std::ifstream in(arquivo, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    res.status = 200;
    res.set_header("Content-Encoding", "gzip");
    // A type httplib never compresses on its own.
    res.set_content(em_gzip(bytes), "application/octet-stream");
    return;
  }

  std::optional<uint64_t> inicio;
  if (req.has_header("Range") && !(falha && falha->tipo == Tipo::ignorar_range))
    inicio = inicio_do_range(req.get_header_value("Range"));
  uint64_t de = inicio.value_or(0);
  if (de > tamanho) {
    res.status = 416;
    res.set_header("Content-Range", "bytes */" + std::to_string(tamanho));
    return;
  }
  const bool a_mais = falha && falha->tipo == Tipo::a_mais;
  // With a 100-byte file and a start of 40, the body is 60 bytes, or 61 with `a_mais`, while the
  // usual Content-Range still says 40-99/100.
  const uint64_t corpo = tamanho - de + (a_mais ? 1 : 0);
  if (inicio) {
    res.status = 206;
    if (falha && falha->tipo == Tipo::content_range) {
      // Without a value the 206 goes out with no Content-Range at all.
      if (falha->content_range) res.set_header("Content-Range", *falha->content_range);
    } else {
      res.set_header("Content-Range",
                     "bytes " + std::to_string(de) + "-" + std::to_string(tamanho - 1) + "/" + std::to_string(tamanho));
    }
  } else {
    res.status = 200;
  }
  // httplib slices bodies of known length by the request's Range on its own;
  // a provider without length, with the length set by hand, keeps the answer
  // exactly as built here.
  const bool promete = falha && falha->tipo == Tipo::prometer_a_mais;
  res.set_header("Content-Length", std::to_string(corpo + (promete ? 1 : 0)));
  uint64_t limite = corpo;
  bool parar = false;
  if (falha && (falha->tipo == Tipo::cortar || falha->tipo == Tipo::parar)) {
    // A cut point beyond the body is lowered to its length, so `cortar` then sends a complete
    // answer.
    limite = std::min(limite, falha->bytes);
    parar = falha->tipo == Tipo::parar;
  }
  // Captured by value because httplib calls this after responder() has returned and its locals are
  // gone.
  res.set_content_provider("application/octet-stream", [this, arquivo, de, tamanho, corpo, limite, parar, promete](
                                                           size_t, httplib::DataSink& sink) {
    std::ifstream in(arquivo, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(de));
    auto buf = std::make_unique<char[]>(kPedaco);
    uint64_t enviado = 0;
    while (enviado < limite) {
      uint64_t n = std::min<uint64_t>(kPedaco, limite - enviado);
      // The inner min keeps the subtraction from wrapping once `enviado` passes the end of the
      // file. In the 61-byte case above, 60 bytes are read and the last is filled in.
      uint64_t do_arquivo = std::min<uint64_t>(n, tamanho - de - std::min(tamanho - de, enviado));
      if (do_arquivo > 0) in.read(buf.get(), static_cast<std::streamsize>(do_arquivo));
      for (uint64_t i = do_arquivo; i < n; ++i) buf[i] = 'X';  // the extra byte
      if (!sink.write(buf.get(), n)) return false;
      enviado += n;
      enviados_ += n;
    }
    if (parar) {
      std::unique_lock t(trava_);
      ++parados_;
      mudou_.notify_all();
      // The wait gives up `trava_`, so other requests and the test's own calls carry on while this
      // connection stays open and unfinished.
      mudou_.wait(t, [this] { return soltos_; });
      --parados_;
      return false;
    }
    if (limite < corpo || promete) return false;  // the connection closes short
    sink.done();
    return true;
  });
}

}  // namespace orvan::teste

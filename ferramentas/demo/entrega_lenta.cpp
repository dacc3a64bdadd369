#include "entrega_lenta.hpp"

#include <algorithm>
#include <memory>
#include <thread>

#include "nucleo/resumo_de_arquivo.hpp"

namespace orvan::demo {

namespace {

// The pace: one piece of the file every step.
constexpr std::chrono::milliseconds kPasso{100};

}  // namespace

Feito<> EntregaLenta::acrescentar(const std::filesystem::path& arquivo) {
  auto resumo = sha256_do_arquivo(arquivo);
  if (!resumo.ok()) return erro(resumo.erro());
  std::lock_guard t(trava_);
  nomes_.insert("exe/" + resumo.valor());
  return feito;
}

bool EntregaLenta::lento(const std::string& caminho) {
  if (caminho.rfind(montagem_ + "/", 0) != 0) return false;
  std::lock_guard t(trava_);
  return nomes_.count(caminho.substr(montagem_.size() + 1)) > 0;
}

void EntregaLenta::montar(httplib::Server& servidor, const std::string& montagem) {
  montagem_ = montagem;
  // Called for a GET of a file from a mounted folder, its bytes in the body
  // and its status (200, or 206 for a range) already set.
  servidor.set_file_request_handler([this](const httplib::Request& pedido, httplib::Response& resposta) {
    if (!lento(pedido.path)) return;
    auto bytes = std::make_shared<std::string>(std::move(resposta.body));
    resposta.body.clear();
    const size_t passos = std::max<size_t>(1, duracao_ / kPasso);
    const size_t pedaco = std::max<size_t>(1, (bytes->size() + passos - 1) / passos);
    // The provider sets the type again (empty for a file without an extension): one header, or none.
    const std::string tipo = resposta.get_header_value("Content-Type");
    resposta.headers.erase("Content-Type");
    resposta.set_content_provider(bytes->size(), tipo,
                                  [bytes, pedaco](size_t inicio, size_t tamanho, httplib::DataSink& saida) {
                                    std::this_thread::sleep_for(kPasso);
                                    return saida.write(bytes->data() + inicio, std::min(tamanho, pedaco));
                                  });
    if (tipo.empty()) resposta.headers.erase("Content-Type");
  });
}

}  // namespace orvan::demo

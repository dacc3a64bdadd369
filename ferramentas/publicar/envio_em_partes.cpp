/*
 * Sends one object as a multipart upload that can continue in a later run. enviar_em_partes fixes
 * the part size and calls tentar, which takes up the journal or opens an upload, sends the
 * remaining parts in order and asks the store to join them. The journal is rewritten after each
 * confirmed part and removed after the join. Its file name and content both come from the object's
 * identity, so another address, digest, size or part size means another journal.
 */
#include "envio_em_partes.hpp"

#include <nlohmann/json.hpp>

#include "arquivo_aberto.hpp"
#include "nucleo/gravacao_por_troca.hpp"
#include "nucleo/resumo_de_arquivo.hpp"
#include "plataforma/arquivos.hpp"
#include "xml_s3.hpp"

namespace orvan::publicar {
namespace {

namespace fs = std::filesystem;
namespace p = orvan::plataforma;
using Json = nlohmann::json;

struct Diario {
  std::string upload_id;
  std::vector<std::string> etags;  // parts 1..n, confirmed in order
};

// What a journal belongs to: the object's address, its bytes and the cut.
Json identidade(const ClienteS3& cliente, const ObjetoAEnviar& o, uint64_t parte) {
  return Json{{"endereco", cliente.endereco(o.chave)}, {"sha256", o.sha256}, {"tamanho", o.tamanho}, {"parte", parte}};
}

// The name is the digest of the identity, so a rerun with the same inputs finds the same file. If
// hashing fails, the fixed name may be shared between objects; ler_diario then tells them apart by
// the identity stored inside.
fs::path caminho_do_diario(const OpcoesDoEnvio& opcoes, const Json& id) {
  auto nome = sha256_dos_bytes(id.dump());
  return opcoes.pasta_dos_diarios / ((nome ? *nome : std::string("diario")) + ".json");
}

// A journal that is absent, unparsable, of another identity or of the wrong shape gives nullopt,
// and tentar then opens a new upload instead of failing. Parsing with exceptions off yields a
// discarded value, which is_object() rejects.
std::optional<Diario> ler_diario(const fs::path& caminho, const Json& id) {
  auto texto = p::ler_arquivo_inteiro(caminho);
  if (!texto) return std::nullopt;
  Json j = Json::parse(*texto, nullptr, false);
  if (!j.is_object() || j.value("objeto", Json()) != id) return std::nullopt;
  Diario d;
  auto u = j.find("upload_id");
  auto e = j.find("etags");
  if (u == j.end() || !u->is_string() || e == j.end() || !e->is_array()) return std::nullopt;
  d.upload_id = *u;
  for (const auto& etag : *e) {
    if (!etag.is_string()) return std::nullopt;
    d.etags.push_back(etag);
  }
  return d;
}

Feito<> gravar_diario(const fs::path& caminho, const Json& id, const Diario& d) {
  return gravar_por_troca(caminho, caminho.string() + ".publicando",
                          Json{{"objeto", id}, {"upload_id", d.upload_id}, {"etags", d.etags}}.dump() + "\n");
}

std::string consulta_da_parte(uint64_t n, const std::string& upload_id) {
  // Canonical order: partNumber before uploadId.
  return "partNumber=" + std::to_string(n) + "&uploadId=" + codificar_valor(upload_id);
}

// One read may return less than was asked, so the loop goes on until the part is full. Zero bytes
// before that means the file ended sooner than the measured size, and sending the padded buffer
// would corrupt the object.
Resultado<std::string> ler_parte(p::Arquivo arquivo, uint64_t inicio, uint64_t tamanho) {
  std::string bytes(tamanho, '\0');
  if (auto r = p::posicionar(arquivo, inicio); !r) return erro(r.erro());
  size_t lidos = 0;
  while (lidos < tamanho) {
    auto n = p::ler(arquivo, bytes.data() + lidos, tamanho - lidos);
    if (!n) return erro(n.erro());
    if (*n == 0) return erro("o arquivo encolheu durante o envio");
    lidos += *n;
  }
  return bytes;
}

// Whether the store lost the upload the journal names (aborted, expired, or
// a part it no longer has): start again from nothing.
bool envio_perdido(const RespostaS3& r) {
  const std::string c = r.codigo();
  return c == "NoSuchUpload" || c == "InvalidPart" || c == "InvalidPartOrder";
}

// recomecar is not an error: it tells enviar_em_partes to drop the journal and try again.
enum class Desfecho { concluido, recomecar };

Resultado<Desfecho> tentar(ClienteS3& cliente, const ObjetoAEnviar& o, const OpcoesDoEnvio& opcoes, uint64_t parte,
                           Progresso& progresso) {
  const Json id = identidade(cliente, o, parte);
  const fs::path caminho = caminho_do_diario(opcoes, id);
  // Division rounded up: 130 MiB in parts of 64 MiB gives 3, the last of 2 MiB.
  const uint64_t partes = (o.tamanho + parte - 1) / parte;

  Diario diario;
  // More ETags than parts cannot belong to this cut, so such a journal is ignored. An equal number
  // is valid: the loop below is skipped and just the completion is sent.
  if (auto d = ler_diario(caminho, id); d && d->etags.size() <= partes) {
    diario = *d;
    progresso.linha("retomando o envio de " + o.chave + ": " + std::to_string(diario.etags.size()) + " de " +
                    std::to_string(partes) + " partes ja no servidor");
  } else {
    // The object's headers go with this request, because S3 takes type, cache and metadata when
    // the upload is opened, not with the parts.
    PedidoS3 inicio = pedido_s3("POST", o.chave, "uploads=", o.cabecalhos);
    auto r = pedir_com_tentativas(cliente, inicio, opcoes.tentativas);
    if (!r) return erro(falha_de_rede(r.erro()));
    if (r->status != 200) return erro(explicar_resposta(inicio, *r));
    diario.upload_id = texto_xml(r->corpo, "UploadId");
    if (diario.upload_id.empty()) return erro("o servidor nao deu o UploadId de " + o.chave);
    // Saved before the first part, so that a cut during that part still leaves the id to resume
    // with.
    if (auto g = gravar_diario(caminho, id, diario); !g) return erro(g.erro());
  }

  auto aberto = p::abrir_para_leitura(o.origem);
  if (!aberto) return erro(o.origem.string() + ": " + aberto.erro());
  const FecharAoSair fechar{*aberto};

  // The cap matters when the short last part is already confirmed: 3 parts of 64 MiB would count
  // 192 MiB for an object of 130.
  progresso.comecar(o.chave, o.tamanho, std::min(o.tamanho, diario.etags.size() * parte));
  // The ETags cover parts 1 to size() without gaps, so the next number is size() + 1. With 2
  // confirmed parts of 64 MiB, it starts at part 3, offset 128 MiB.
  for (uint64_t n = diario.etags.size() + 1; n <= partes; ++n) {
    const uint64_t inicio = (n - 1) * parte;
    auto bytes = ler_parte(*aberto, inicio, std::min(parte, o.tamanho - inicio));
    if (!bytes) return erro(o.origem.string() + ": " + bytes.erro());
    PedidoS3 envio = pedido_s3("PUT", o.chave, consulta_da_parte(n, diario.upload_id), {}, *bytes);
    // The callback counts bytes within this part; adding the offset turns them into the object's
    // total that Progresso expects.
    envio.ao_enviar = [&](uint64_t enviados) { progresso.atualizar(inicio + enviados); };
    auto r = pedir_com_tentativas(cliente, envio, opcoes.tentativas);
    if (!r)
      return erro(falha_de_rede(r.erro() + " (parte " + std::to_string(n) + " de " + std::to_string(partes) + " de " +
                                o.chave + ")"));
    // Tested before the general status check, which would end the run with an error instead of
    // starting a new upload.
    if (envio_perdido(*r) || r->status == 404) return Desfecho::recomecar;
    if (r->status != 200) return erro(explicar_resposta(envio, *r));
    auto etag = r->cabecalho("etag");
    if (!etag || etag->empty()) return erro("o servidor nao deu o ETag da parte " + std::to_string(n));
    diario.etags.push_back(*etag);
    // A cut between the store's answer and this write costs one part sent again under the same
    // number, which S3 replaces.
    if (auto g = gravar_diario(caminho, id, diario); !g) return erro(g.erro());
  }

  std::string corpo = "<CompleteMultipartUpload>";
  // Index i holds part i + 1, so the list comes out in the ascending order S3 demands.
  for (size_t i = 0; i < diario.etags.size(); ++i)
    corpo += "<Part><PartNumber>" + std::to_string(i + 1) + "</PartNumber><ETag>" + escapar_xml(diario.etags[i]) +
             "</ETag></Part>";
  corpo += "</CompleteMultipartUpload>";
  PedidoS3 fim = pedido_s3("POST", o.chave, "uploadId=" + codificar_valor(diario.upload_id),
                           {{"Content-Type", "application/xml"}}, corpo);
  auto r = pedir_com_tentativas(cliente, fim, opcoes.tentativas);
  if (!r) return erro(falha_de_rede(r.erro() + " (ao concluir " + o.chave + ")"));
  if (envio_perdido(*r) || r->status == 404) return Desfecho::recomecar;
  // The store may answer 200 and still fail in the body.
  if (r->status != 200 || r->corpo.find("<Error>") != std::string::npos) return erro(explicar_resposta(fim, *r));
  // The journal is erased after this point and not before: a failed completion leaves it in place,
  // and the next run need not send the parts again.
  progresso.terminar();
  (void)p::apagar(caminho);
  return Desfecho::concluido;
}

}  // namespace

// Raises the request to the 5 MiB floor, then doubles until the count fits. For 1 TiB, 64 MiB
// would need 16384 parts, so it becomes 128 MiB and 8192 parts. The result depends on nothing but
// its arguments, which lets a rerun compute the same journal identity.
uint64_t tamanho_da_parte_para(uint64_t tamanho, uint64_t pedido) {
  uint64_t parte = std::max(pedido, kParteMinima);
  while ((tamanho + parte - 1) / parte > kMaximoDePartes) parte *= 2;
  return parte;
}

// The first turn may resume a journal whose upload the store has dropped; the second starts
// without it. Other errors return at once and keep the journal for the next run.
Feito<> enviar_em_partes(ClienteS3& cliente, const ObjetoAEnviar& objeto, const OpcoesDoEnvio& opcoes,
                         Progresso& progresso) {
  const uint64_t parte = tamanho_da_parte_para(objeto.tamanho, opcoes.tamanho_da_parte);
  for (int vez = 0; vez < 2; ++vez) {
    auto r = tentar(cliente, objeto, opcoes, parte, progresso);
    if (!r) return erro(r.erro());
    if (*r == Desfecho::concluido) return feito;
    // The store no longer has the journal's upload: forget it, start anew.
    progresso.linha("o servidor nao tem mais o envio anterior de " + objeto.chave + "; recomecando");
    (void)p::apagar(caminho_do_diario(opcoes, identidade(cliente, objeto, parte)));
  }
  return erro("o servidor perdeu o envio de " + objeto.chave + " duas vezes");
}

}  // namespace orvan::publicar

/*
 * Publishes into a bucket under a prefix, and lists or deletes the executables already there.
 * Requests go through pedir, which repeats failed tries, except uploads in parts, which get the
 * client directly. examinar is the shared check: a HEAD gives an object's size and the digest
 * recorded in its metadata, and colocar_exe relies on it both before sending and after. In a dry
 * run colocar_exe and gravar report and send nothing, though the look at the bucket still happens.
 */
#include "destino_s3.hpp"

#include <cstdio>
#include <iostream>

#include "nucleo/resumo_de_arquivo.hpp"
#include "plataforma/arquivos.hpp"
#include "plataforma/mapeamento.hpp"
#include "plataforma/sha256.hpp"
#include "xml_s3.hpp"

namespace orvan::publicar {
namespace {

namespace p = orvan::plataforma;

}  // namespace

// Judged by the ending alone, case included. An executable's key ends in its digest, so it gets
// the general binary type.
std::string tipo_do_conteudo(const std::string& nome) {
  if (nome.ends_with(".json")) return "application/json";
  if (nome.ends_with(".sig")) return "text/plain; charset=utf-8";
  return "application/octet-stream";
}

std::optional<std::chrono::system_clock::time_point> ler_data_iso(std::string_view texto) {
  int a, me, d, h, mi, s;
  char z = 0;
  // Keeps the date and time to the second: "2024-03-05T10:20:30.000Z" becomes
  // "2024-03-05T10:20:30". The fraction and the zone are dropped, and the result is taken as UTC.
  const std::string t(texto.substr(0, 19));
  if (std::sscanf(t.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c", &a, &me, &d, &h, &mi, &s, &z) < 6) return std::nullopt;
  const std::chrono::year_month_day dia{std::chrono::year(a), std::chrono::month(static_cast<unsigned>(me)),
                                        std::chrono::day(static_cast<unsigned>(d))};
  // ok() refuses days the calendar lacks, such as 2023-02-29. Second 60 is let through for leap
  // seconds and rolls over, so 23:59:60 becomes midnight of the next day.
  if (!dia.ok() || h > 23 || mi > 59 || s > 60) return std::nullopt;
  return std::chrono::sys_days(dia) + std::chrono::hours(h) + std::chrono::minutes(mi) + std::chrono::seconds(s);
}

DestinoS3::DestinoS3(std::unique_ptr<ClienteS3> cliente, std::string prefixo, OpcoesDoEnvio envio, bool simular,
                     Progresso& progresso)
    : cliente_(std::move(cliente)),
      prefixo_(std::move(prefixo)),
      envio_(std::move(envio)),
      simular_(simular),
      progresso_(progresso) {}

std::string DestinoS3::descricao() const { return "s3://" + cliente_->bucket() + "/" + prefixo_; }

Resultado<RespostaS3> DestinoS3::pedir(const PedidoS3& pedido) {
  return pedir_com_tentativas(*cliente_, pedido, envio_.tentativas);
}

Resultado<std::optional<std::string>> DestinoS3::ler_vivo(const std::string& nome) {
  PedidoS3 pedido = pedido_s3("GET", prefixo_ + nome);
  auto r = pedir(pedido);
  if (!r) return erro(falha_de_rede(r.erro()));
  // A missing object is normal on a first publication, but a missing bucket also answers 404. It
  // has to stay an error, or a mistyped bucket name would look like an empty destination.
  if (r->status == 404 && r->codigo() != "NoSuchBucket") return std::optional<std::string>();
  if (r->status != 200) return erro(explicar_resposta(pedido, *r));
  return std::optional<std::string>(std::move(r->corpo));
}

// Gives nullopt for a 404, otherwise the size and the recorded digest, which is empty when the
// object has none. A HEAD answer carries no body, so the error code that ler_vivo looks at is not
// available to tell a missing bucket from a missing object.
Resultado<std::optional<std::pair<uint64_t, std::string>>> DestinoS3::examinar(const std::string& chave) {
  PedidoS3 pedido = pedido_s3("HEAD", chave);
  auto r = pedir(pedido);
  if (!r) return erro(falha_de_rede(r.erro()));
  if (r->status == 404) return std::optional<std::pair<uint64_t, std::string>>();
  if (r->status != 200) return erro(explicar_resposta(pedido, *r));
  const std::string tamanho = r->cabecalho("content-length").value_or("");
  uint64_t n = 0;
  try {
    // stoull throws on the empty string left by a missing header, as well as on text that is no
    // number or is too large, so one catch serves them all.
    n = std::stoull(tamanho);
  } catch (...) {
    return erro("HEAD " + chave + ": sem Content-Length");
  }
  return std::optional<std::pair<uint64_t, std::string>>(std::pair(n, r->cabecalho(kMetaSha256).value_or("")));
}

Resultado<bool> DestinoS3::colocar_exe(const fs::path& origem, const std::string& sha256, uint64_t tamanho) {
  const std::string chave = prefixo_ + "exe/" + sha256;
  auto la = examinar(chave);
  if (!la) return erro(la.erro());
  // Size and recorded digest must both agree. An object without a recorded digest is sent again,
  // which gives it one; tamanho_vivo is more lenient.
  if (*la && (*la)->first == tamanho && (*la)->second == sha256) {
    progresso_.linha("ja no bucket: exe/" + sha256);
    return false;
  }
  if (simular_) {
    progresso_.linha("enviaria exe/" + sha256 + " (" + Progresso::bytes_legiveis(static_cast<double>(tamanho)) + ", " +
                     (tamanho > envio_.tamanho_da_parte ? "em partes" : "de uma vez") + ")");
    return true;
  }
  // Both upload paths use these headers. The digest stored as metadata is what examinar reads
  // back, so without it the check at the end would fail and each later run would send the file
  // again.
  ObjetoAEnviar objeto{
      chave,
      origem,
      sha256,
      tamanho,
      {{"Content-Type", tipo_do_conteudo(chave)}, {"Cache-Control", kCacheDoExe}, {kMetaSha256, sha256}}};
  // A file of exactly the part size goes in one PUT: with parts of 8 MiB, 8 MiB is sent whole and
  // one byte more goes in parts. The dry-run message above uses the same comparison and must
  // change along with it.
  if (tamanho > envio_.tamanho_da_parte) {
    if (auto r = enviar_em_partes(*cliente_, objeto, envio_, progresso_); !r) return erro(r.erro());
  } else {
    // Sent from a mapping, not a copy: the part size may be as large as the
    // file. The store checks the body against the signed digest, so bytes
    // changed after this check are refused there.
    auto mapa = p::mapear_para_leitura(origem);
    if (!mapa) return erro(origem.string() + ": " + mapa.erro());
    // The request holds only a view of these bytes, so the mapping has to stay open until pedir
    // returns, repeated tries included.
    const std::string_view bytes(reinterpret_cast<const char*>(mapa->dados()), static_cast<size_t>(mapa->tamanho()));
    auto lido = sha256_dos_bytes(bytes);
    if (!lido || *lido != sha256 || bytes.size() != tamanho)
      return erro(origem.string() + ": mudou durante a publicacao");
    PedidoS3 envio = pedido_s3("PUT", chave, {}, objeto.cabecalhos, bytes);
    envio.corpo_sha256 = sha256;  // just checked: the bytes are digested once
    progresso_.comecar("exe/" + sha256, tamanho);
    envio.ao_enviar = [&](uint64_t n) { progresso_.atualizar(n); };
    auto r = pedir(envio);
    if (!r) return erro(falha_de_rede(r.erro()));
    if (r->status != 200) return erro(explicar_resposta(envio, *r));
    progresso_.terminar();
  }
  // Confirmed by what the store now holds, not by the upload's answers alone.
  auto depois = examinar(chave);
  if (!depois) return erro(depois.erro());
  // A missing object, another size or another digest fails the publication here, before the caller
  // goes on to files that would refer to this executable.
  if (!*depois || (*depois)->first != tamanho || (*depois)->second != sha256)
    return erro("exe/" + sha256 + ": o bucket nao guardou o tamanho e o SHA-256 enviados");
  return true;
}

Feito<> DestinoS3::gravar(const std::string& nome, const std::string& bytes) {
  if (simular_) {
    progresso_.linha("gravaria " + nome + " (" + std::to_string(bytes.size()) + " bytes)");
    return feito;
  }
  // A PUT replaces the object as a whole, so readers get the old content or the new one, never a
  // mix.
  PedidoS3 envio = pedido_s3("PUT", prefixo_ + nome, {},
                             {{"Content-Type", tipo_do_conteudo(nome)}, {"Cache-Control", kCacheDosPequenos}}, bytes);
  auto r = pedir(envio);
  if (!r) return erro(falha_de_rede(r.erro()));
  if (r->status != 200) return erro(explicar_resposta(envio, *r));
  progresso_.linha("gravado " + nome);
  return feito;
}

// The body goes to a ".baixando" file and into the digest piece by piece, so the executable is not
// held in memory. The name without that ending appears only after the digest matches.
Resultado<fs::path> DestinoS3::exe_vivo(const std::string& sha256, const fs::path& trabalho) {
  const fs::path final = trabalho / sha256;
  const fs::path parcial = trabalho / (sha256 + ".baixando");
  std::error_code ec;
  fs::create_directories(trabalho, ec);
  if (ec) return erro(trabalho.string() + ": " + ec.message());
  auto aberto = p::abrir_para_gravar(parcial);
  if (!aberto) return erro(parcial.string() + ": " + aberto.erro());
  p::Sha256 resumo;
  std::string falha;
  PedidoS3 pedido = pedido_s3("GET", prefixo_ + "exe/" + sha256);
  pedido.ao_pedaco = [&](std::string_view pedaco) {
    resumo.acrescentar(pedaco.data(), pedaco.size());
    auto e = p::escrever_tudo(*aberto, pedaco);
    // Returning false only stops the transfer, so the reason is kept here for the message after
    // it.
    if (!e) falha = e.erro();
    return e.ok();
  };
  auto r = pedir(pedido);
  auto d = resumo.concluir();
  (void)p::fechar(*aberto);
  // Every failure from here on leaves through this, which removes the partial file. The file was
  // closed just above, before it is deleted or renamed.
  auto desistir = [&](std::string texto) -> Resultado<fs::path> {
    (void)p::apagar(parcial);
    return erro(std::move(texto));
  };
  // Checked before the request's own result: a transfer stopped by a failed local write would
  // otherwise be reported as a network failure.
  if (!falha.empty()) return desistir(parcial.string() + ": " + falha);
  if (!r) return desistir(falha_de_rede(r.erro()));
  // The status comes before the digest, so a refusal is explained as such and not as an executable
  // that does not match its name.
  if (r->status != 200) return desistir(explicar_resposta(pedido, *r));
  if (!d || em_hexadecimal(d->data(), d->size()) != sha256)
    return desistir("exe/" + sha256 + " do bucket nao confere com o nome");
  if (auto m = p::renomear_sobre(parcial, final); !m) return desistir(m.erro());
  return final;
}

Resultado<std::optional<uint64_t>> DestinoS3::tamanho_vivo(const std::string& sha256) {
  auto la = examinar(prefixo_ + "exe/" + sha256);
  // A failed request stays an error and is not turned into nullopt, so a network fault is not
  // taken for a missing executable.
  if (!la) return erro(la.erro());
  // Objects this tool placed carry their digest; one placed by other means
  // without it is judged by its size alone (a launcher checks the bytes).
  if (!*la || (!(*la)->second.empty() && (*la)->second != sha256)) return std::optional<uint64_t>();
  return std::optional<uint64_t>((*la)->first);
}

// Follows the listing page by page and returns only once the store says there is no more. An error
// on any page discards what was gathered, so a caller never works from a partial list.
Resultado<std::vector<ObjetoListado>> DestinoS3::listar_exe() {
  std::vector<ObjetoListado> lista;
  std::string continuacao;
  for (;;) {
    // Canonical query: names in order.
    std::string consulta;
    // The token sorts before "list-type" and "prefix", so it must come first for the signature to
    // match. Both values are encoded, slashes too: prefix "app/" gives "prefix=app%2Fexe%2F".
    if (!continuacao.empty()) consulta += "continuation-token=" + codificar_valor(continuacao) + "&";
    consulta += "list-type=2&prefix=" + codificar_valor(prefixo_ + "exe/");
    PedidoS3 pedido = pedido_s3("GET", "", consulta);
    auto r = pedir(pedido);
    if (!r) return erro(falha_de_rede(r.erro()));
    if (r->status != 200) return erro(explicar_resposta(pedido, *r));
    for (std::string_view bloco : blocos_xml(r->corpo, "Contents")) {
      ObjetoListado o;
      o.chave = texto_xml(bloco, "Key");
      try {
        o.tamanho = std::stoull(texto_xml(bloco, "Size"));
      } catch (...) {
        return erro("listagem sem tamanho para " + o.chave);
      }
      auto quando = ler_data_iso(texto_xml(bloco, "LastModified"));
      // An entry with no readable size or date fails the whole listing instead of being skipped or
      // given a made-up value.
      if (!quando) return erro("listagem sem data para " + o.chave);
      o.modificado = *quando;
      lista.push_back(std::move(o));
    }
    if (texto_xml(r->corpo, "IsTruncated") != "true") return lista;
    continuacao = texto_xml(r->corpo, "NextContinuationToken");
    // With an empty token the next turn would ask for the first page again, and the loop would not
    // end.
    if (continuacao.empty()) return erro("listagem truncada sem NextContinuationToken");
  }
}

// Takes the full key, prefix included, as listar_exe returns it, unlike gravar, which adds the
// prefix itself. It does not look at simular_, so a dry run must not call it.
Feito<> DestinoS3::apagar(const std::string& chave) {
  PedidoS3 pedido = pedido_s3("DELETE", chave);
  auto r = pedir(pedido);
  if (!r) return erro(falha_de_rede(r.erro()));
  // S3 answers 204 even when the key is already gone, so repeating a delete whose answer was lost
  // still succeeds.
  if (r->status != 204 && r->status != 200) return erro(explicar_resposta(pedido, *r));
  return feito;
}

}  // namespace orvan::publicar

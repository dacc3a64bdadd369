// The update run against a real HTTP server on 127.0.0.1 serving a folder
// published with the test key, real files in temporary folders.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <regex>
#include <thread>

#include "apoio/pasta_sem_escrita.hpp"
#include "apoio/pasta_temporaria.hpp"
#include "apoio/servidor_de_atualizacao.hpp"
#include "apoio_do_download.hpp"
#include "atualizacao/arquivos_publicados.hpp"
#include "atualizacao/execucao_da_atualizacao.hpp"
#include "atualizacao/verificado.hpp"
#include "chave_de_teste.hpp"
#include "fixture_da_execucao.hpp"
#include "registro/registro.hpp"

namespace orvan::atualizacao {
namespace {

namespace fs = std::filesystem;
using teste::gravar_arquivo;
using teste::ler_arquivo;
using teste::ServidorDeAtualizacao;

// Two runs share one server and one data folder. The first starts with no game file and must fetch
// the manifest pair and the executable. The second finds the record the first one stored, so the
// request counts at the end cover both runs together.
TEST_F(Execucao, BaixaOJogoQueFaltaEDepoisNaoDesceOManifesto) {
  const std::string bytes(300000, 'j');
  pub.publicar("3.1", bytes);
  Faixa f = rodar();
  EXPECT_EQ(para_json(f).dump(), R"({"estado":"atualizado","versao":"3.1"})");
  EXPECT_EQ(ler_arquivo(jogo()), bytes);
  const std::string sha = teste::sha256_hex_de_teste(bytes);
  // medido holds the digest of the game now in place; it has to equal the digest of the published
  // bytes, not just be present.
  EXPECT_EQ(medido.copiar(), sha);
  // Four is the least a download reports: verificando, baixando at 0, baixando at the full size,
  // and the final state. How many progress messages fall between is not fixed, so the indexes
  // below count from both ends, and this ASSERT keeps them in range.
  ASSERT_GE(mensagens.size(), 4u);
  EXPECT_EQ(mensagens.front().dump(), R"({"estado":"verificando"})");
  EXPECT_EQ(mensagens[1].dump(), R"({"estado":"baixando","bytes":0,"total":300000})");
  EXPECT_EQ(mensagens[mensagens.size() - 2].dump(), R"({"estado":"baixando","bytes":300000,"total":300000})");
  EXPECT_EQ(mensagens.back(), para_json(f));
  EXPECT_TRUE(
      no_registro("[atualizacao] versao 3.1 (" + sha.substr(0, 8) + "): exe local ausente; baixando 300000 bytes"));
  EXPECT_TRUE(no_registro("[atualizacao] versao 3.1 (" + sha.substr(0, 8) + ") instalada"));
  EXPECT_TRUE(no_registro(R"([atualizacao] faixa: Atualizado { versao: "3.1" })"));
  auto guardado = ler_verificado(raiz / "dados");
  ASSERT_TRUE(guardado.has_value());
  // The record keeps the digest of the manifest bytes as published, which is what lets a later run
  // tell from the hint that nothing changed.
  EXPECT_EQ(guardado->manifesto_sha256, teste::sha256_hex_de_teste(pub.manifesto));

  // Second run: the hint equals the record, no manifest request at all.
  mensagens.clear();
  f = rodar();
  EXPECT_EQ(para_json(f).dump(), R"({"estado":"atualizado","versao":"3.1"})");
  // The server's counts were not cleared between runs: one manifest and one signature request
  // belong to the first run, while versao.json was asked for once by each.
  EXPECT_EQ(pedidos_de("/manifest.json"), 1);
  EXPECT_EQ(pedidos_de("/manifest.sig"), 1);
  EXPECT_EQ(pedidos_de("/versao.json"), 2);
  EXPECT_TRUE(no_registro("[atualizacao] versao 3.1: manifesto igual ao ultimo verificado, nao desce"));
  EXPECT_TRUE(no_registro("[atualizacao] versao 3.1 (" + sha.substr(0, 8) + "): exe local confere"));
  // With the local executable matching there is no baixando message, which leaves just the opening
  // verificando and the final state.
  EXPECT_EQ(mensagens.size(), 2u);
}

TEST_F(Execucao, SemRedeFicaComOQueEstaInstalado) {
  servidor.reset();  // nothing listens on that port any more
  Faixa f = rodar();
  // With neither a server nor a game file there is nothing to start, so the run ends in a failure
  // and leaves medido empty.
  EXPECT_EQ(para_json(f).dump(), R"({"estado":"falha","motivo":"sem_jogo","jogoInstalado":false})");
  EXPECT_FALSE(medido.copiar().has_value());
  EXPECT_TRUE(no_registro("[atualizacao] sem verificacao: versao.json: "));

  // Once a game file exists, the same lack of network is no longer a failure. Its bytes cannot be
  // compared with a manifest, yet its digest is still measured and kept in medido.
  gravar_arquivo(jogo(), "jogo antigo");
  f = rodar();
  EXPECT_EQ(para_json(f).dump(), R"({"estado":"sem_verificacao"})");
  EXPECT_EQ(medido.copiar(), teste::sha256_hex_de_teste("jogo antigo"));
  EXPECT_TRUE(no_registro("[atualizacao] faixa: SemVerificacao"));
}

TEST_F(Execucao, ParPegoNoMeioDaPublicacaoTentaUmaVez) {
  pub.publicar("4", "jogo 4");
  // The good signature has to be read before the next line overwrites it, because the pause hook
  // puts it back.
  const std::string boa = ler_arquivo(pub.pasta / "manifest.sig");
  // This is a genuine test-key signature, but over other bytes, so the pair fails just as it would
  // when manifest.json is already new and manifest.sig still old.
  gravar_arquivo(pub.pasta / "manifest.sig", teste::assinar_para_teste("o manifesto anterior") + "\n");
  // The log prints this pause in seconds, so 10000 ms must appear there as 10 s.
  ambiente.pausa_do_par = std::chrono::milliseconds(10000);
  ao_esperar = [&] { gravar_arquivo(pub.pasta / "manifest.sig", boa); };  // the upload finishes during the pause
  Faixa f = rodar();
  EXPECT_EQ(para_json(f).dump(), R"({"estado":"atualizado","versao":"4"})");
  ASSERT_EQ(pausas.size(), 1u);
  EXPECT_EQ(pausas[0], std::chrono::milliseconds(10000));
  EXPECT_TRUE(
      no_registro("[atualizacao] assinatura do manifesto ausente ou invalida; o par pode estar no meio de uma "
                  "publicacao, de novo em 10 s"));
  // One request met the stale signature and one followed the pause. The manifest is fetched again
  // along with its signature, because either file of the pair may have been the old one.
  EXPECT_EQ(pedidos_de("/manifest.json"), 2);
}

// A CDN that gzips the small files unasked: the signature is checked over
// the bytes as published, and the executable's ranges stay uncoded.
TEST_F(Execucao, ArquivosPequenosComprimidosPeloCdnVerificam) {
  const std::string bytes(200000, 'g');
  pub.publicar("4.2", bytes);
  for (const char* caminho : {"/versao.json", "/manifest.json", "/manifest.sig"}) servidor->comprimir(caminho);
  Faixa f = rodar();
  EXPECT_EQ(para_json(f).dump(), R"({"estado":"atualizado","versao":"4.2"})");
  EXPECT_TRUE(pausas.empty());
  EXPECT_TRUE(ler_arquivo(jogo()) == bytes);  // not printed: 200 kB
  // A signature checked over the gzipped bytes would fail and log a line with this word, so its
  // absence, together with the empty pausas, shows that the first attempt passed.
  EXPECT_FALSE(no_registro("assinatura")) << registro();
  for (const auto& p : servidor->pedidos()) {
    SCOPED_TRACE(p.caminho);
    // A byte range counts positions in the file as stored, and the digest is over those same
    // bytes, so requests for the executable must not offer a content encoding. The small files are
    // fetched whole and do offer gzip.
    if (p.caminho.starts_with("/exe/"))
      EXPECT_EQ(p.codificacoes, std::nullopt);
    else
      EXPECT_TRUE(p.codificacoes && p.codificacoes->find("gzip") != std::string::npos);
  }
  // The hint was read: the second run does not fetch the manifest again.
  rodar();
  EXPECT_EQ(pedidos_de("/manifest.json"), 1);
}

TEST_F(Execucao, ManifestoAdulteradoNuncaVerifica) {
  pub.publicar("5", "jogo 5");
  std::string m = pub.manifesto;
  // Both quoted strings are three characters long, so the manifest keeps its length and differs by
  // one digit from what was signed. If the text were not found, replace would throw instead of
  // leaving the manifest intact and the test without meaning.
  m.replace(m.find("\"5\""), 3, "\"6\"");
  gravar_arquivo(pub.pasta / "manifest.json", m);
  gravar_arquivo(jogo(), "jogo instalado");
  Faixa f = rodar();
  EXPECT_EQ(para_json(f).dump(), R"({"estado":"sem_verificacao"})");
  // Unlike the half-published pair, this one is still wrong after the pause. The run asks for it
  // twice, pauses once and then gives up, without a record and without touching the installed
  // game.
  EXPECT_EQ(pedidos_de("/manifest.json"), 2);
  EXPECT_EQ(pausas.size(), 1u);
  EXPECT_TRUE(no_registro("[atualizacao] sem verificacao: assinatura do manifesto ausente ou invalida"));
  EXPECT_FALSE(fs::exists(raiz / "dados" / "verificado.json"));
  EXPECT_EQ(ler_arquivo(jogo()), "jogo instalado");
}

TEST_F(Execucao, FormatoNovoDemaisGuardaODigestLocal) {
  // The last argument is the manifest's format number. The manifest is properly signed, so the
  // refusal comes from the format alone, and that is why no pair pause and no "sem verificacao"
  // line are expected.
  pub.publicar("9", "jogo 9", std::nullopt, 2);
  gravar_arquivo(jogo(), "jogo instalado");
  Faixa f = rodar();
  EXPECT_EQ(para_json(f).dump(), R"({"estado":"falha","motivo":"launcher_desatualizado","jogoInstalado":true})");
  // Refusing the format must not skip measuring the installed game: jogoInstalado is true and its
  // digest is still available.
  EXPECT_EQ(medido.copiar(), teste::sha256_hex_de_teste("jogo instalado"));
  EXPECT_TRUE(no_registro("[atualizacao] manifesto de formato 2, este launcher le o 1: nada trocado"));
  EXPECT_FALSE(no_registro("sem verificacao"));
  EXPECT_TRUE(pausas.empty());
  EXPECT_TRUE(no_registro("[atualizacao] faixa: Falha { motivo: LauncherDesatualizado, jogo_instalado: true }"));
}

TEST_F(Execucao, DicaRecusadaOuIlegivelVaiPeloManifesto) {
  pub.publicar("7", "jogo 7");
  const std::string dica = ler_arquivo(pub.pasta / "versao.json");
  // Each case spoils the hint in its own way, and each must end in a normal update through the
  // manifest. The hint only saves a request; losing it is no failure. The second case pads a valid
  // hint with trailing spaces, which JSON permits, so the size of 4097 bytes is its one defect.
  struct Caso {
    std::string versao_json;  // empty: not published (404)
    std::string linha;
  } casos[] = {
      {"", "[atualizacao] versao.json: HTTP 404 Not Found; indo pelo manifesto"},
      {dica + std::string(4097 - dica.size(), ' '),
       "[atualizacao] versao.json passou de 4096 bytes; indo pelo manifesto"},
      {"nada", "[atualizacao] versao.json ilegivel; indo pelo manifesto"},
  };
  for (const auto& c : casos) {
    // Dropping the record keeps the cases independent of each other. The one written by the last
    // case stays, and the 4096-byte check after the loop compares the hint with it.
    fs::remove(raiz / "dados" / "verificado.json");
    if (c.versao_json.empty())
      fs::remove(pub.pasta / "versao.json");
    else
      gravar_arquivo(pub.pasta / "versao.json", c.versao_json);
    Faixa f = rodar();
    EXPECT_EQ(para_json(f).dump(), R"({"estado":"atualizado","versao":"7"})") << c.linha;
    EXPECT_TRUE(no_registro(c.linha)) << c.linha;
  }
  // Exactly 4096 bytes is accepted, and equal to the record: no manifest request.
  gravar_arquivo(pub.pasta / "versao.json", dica + std::string(4096 - dica.size(), ' '));
  // The count so far includes the requests of the three cases, so the check is that it does not
  // grow.
  const int antes = pedidos_de("/manifest.json");
  rodar();
  EXPECT_EQ(pedidos_de("/manifest.json"), antes);
}

// An old signed manifest served again (a compromised bucket, a hostile
// mirror) verifies as it did then; its serie gives it away.
TEST_F(Execucao, ManifestoRepetidoDeSerieVelhaNaoVolta) {
  pub.serie = 5;
  pub.publicar("5.0", "jogo 5.0");
  // An ASSERT, because the record with serie 5 and the installed "jogo 5.0" are the baseline for
  // everything below.
  ASSERT_EQ(para_json(rodar()).dump(), R"({"estado":"atualizado","versao":"5.0"})");
  const std::string registro_verificado = ler_arquivo(raiz / "dados" / "verificado.json");
  EXPECT_NE(registro_verificado.find(R"("serie":5)"), std::string::npos) << registro_verificado;

  // All three manifests carry a valid signature and are refused by serie alone: 4 is below 5, a
  // missing serie counts as 0, and an equal serie is refused when the manifest differs from the
  // recorded one.
  struct Caso {
    std::optional<uint64_t> serie;
    std::string versao, linha;
  } casos[] = {
      {4, "4.0", "[atualizacao] manifesto mais antigo que o verificado (serie 4 < 5)"},
      {std::nullopt, "3.0", "[atualizacao] manifesto mais antigo que o verificado (serie 0 < 5)"},
      {5, "5.0-outro", "[atualizacao] manifesto diferente do verificado na mesma serie (serie 5)"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.linha);
    pub.serie = c.serie;
    pub.publicar(c.versao, "jogo " + c.versao);
    // The server's request list keeps growing over the cases, so its length is noted here and only
    // the tail is examined after the run.
    const int pedidos_antes = static_cast<int>(servidor->pedidos().size());
    Faixa f = rodar();
    EXPECT_EQ(para_json(f).dump(), R"({"estado":"sem_verificacao"})");
    EXPECT_EQ(ler_arquivo(jogo()), "jogo 5.0");
    EXPECT_EQ(medido.copiar(), teste::sha256_hex_de_teste("jogo 5.0"));
    // The record must stay byte for byte the same. If a refused manifest could lower the stored
    // serie, the next case would be compared with 4 instead of 5 and an old version could work its
    // way in.
    EXPECT_EQ(ler_arquivo(raiz / "dados" / "verificado.json"), registro_verificado);
    // The added line break proves that the log line ends here, with no further text behind the
    // reason.
    EXPECT_TRUE(no_registro(c.linha + "\n"));
    // Nothing downloaded: versao.json, then the pair, once (no retry).
    const auto pedidos = servidor->pedidos();
    EXPECT_EQ(pedidos.size() - pedidos_antes, 3u);
    for (size_t i = pedidos_antes; i < pedidos.size(); ++i) EXPECT_FALSE(pedidos[i].caminho.starts_with("/exe/"));
  }
  // The state sent to the page is sem_verificacao, but the log states the serie reason itself. The
  // wording with a space belongs to the other failures; the final line, written as SemVerificacao,
  // does not match it.
  EXPECT_FALSE(no_registro("sem verificacao")) << registro();
  EXPECT_TRUE(pausas.empty());

  // A higher serie is accepted and replaces the stored one, so the guard moves from 5 to 6.
  pub.serie = 6;
  pub.publicar("6.0", "jogo 6.0");
  EXPECT_EQ(para_json(rodar()).dump(), R"({"estado":"atualizado","versao":"6.0"})");
  EXPECT_EQ(ler_arquivo(jogo()), "jogo 6.0");
  EXPECT_EQ(ler_verificado(raiz / "dados")->serie, 6u);

  // The same manifest read again (an unreadable hint) is no replay.
  gravar_arquivo(pub.pasta / "versao.json", "nada");
  // Serie 6 against 6 passes here while 5 against 5 was refused above; the difference is that
  // these manifest bytes equal the recorded ones.
  EXPECT_EQ(para_json(rodar()).dump(), R"({"estado":"atualizado","versao":"6.0"})");
}

// A record written by a launcher that knows no serie reads as serie 0: any
// publication goes on as before, and the record then keeps the serie.
TEST_F(Execucao, RegistroSemSerieDeUmLauncherAntigo) {
  pub.publicar("1.0", "jogo 1.0");  // no serie: exactly the older form
  const std::string sha = teste::sha256_hex_de_teste("jogo 1.0");
  // The handwritten record has no serie key. Its manifest digest of 64 letters a does not match
  // the published manifest, so the run has to fetch the pair. The size 8 is the length of "jogo
  // 1.0".
  const std::string antigo = R"({"versao":"0.9","manifesto_sha256":")" + std::string(64, 'a') +
                             R"(","exe":{"versao":"0.9","nome":"ORVAN.exe","sha256":")" + sha +
                             R"(","tamanho":8},"launcher":null})";
  gravar_arquivo(raiz / "dados" / "verificado.json", antigo);
  ASSERT_EQ(ler_verificado(raiz / "dados")->serie, 0u);
  EXPECT_EQ(para_json(rodar()).dump(), R"({"estado":"atualizado","versao":"1.0"})");
  // Written back without a serie, as an older launcher would have.
  EXPECT_EQ(ler_arquivo(raiz / "dados" / "verificado.json").find("serie"), std::string::npos);

  // Other bytes without a serie are still accepted: serie 0 guards nothing.
  pub.publicar("1.1", "jogo 1.1");
  EXPECT_EQ(para_json(rodar()).dump(), R"({"estado":"atualizado","versao":"1.1"})");

  pub.serie = 1;
  pub.publicar("1.2", "jogo 1.2");
  EXPECT_EQ(para_json(rodar()).dump(), R"({"estado":"atualizado","versao":"1.2"})");
  auto guardado = ler_verificado(raiz / "dados");
  ASSERT_TRUE(guardado.has_value());
  EXPECT_EQ(guardado->serie, 1u);
  // The pattern is tied to the end of the file: serie comes last, right after launcher, and
  // nothing follows the closing brace.
  EXPECT_TRUE(std::regex_search(ler_arquivo(raiz / "dados" / "verificado.json"),
                                std::regex(R"(,"launcher":null,"serie":1\}$)")));
}

TEST_F(Execucao, RegistroQueNaoSeGravaNaoImpedeAAtualizacao) {
  // A plain file now occupies the name of the data folder, so nothing can be stored under it. The
  // update still completes, and the cost is fetching the manifest again at the next opening.
  gravar_arquivo(raiz / "dados", "um arquivo no lugar da pasta");
  pub.publicar("8", "jogo 8");
  Faixa f = rodar();
  EXPECT_EQ(para_json(f).dump(), R"({"estado":"atualizado","versao":"8"})");
  EXPECT_TRUE(no_registro("[atualizacao] nao guardei o manifesto verificado; a proxima abertura o baixa de novo"));
}

TEST_F(Execucao, AutoatualizacaoTrocaOLauncherEEncerra) {
  pub.publicar("10", "jogo 10", std::string("launcher novo"));
  Faixa f = rodar();
  // The self-update ends the run in its own state; 13 is the length of "launcher novo".
  EXPECT_EQ(para_json(f).dump(), R"({"estado":"atualizando_launcher","bytes":13,"total":13})");
  EXPECT_EQ(ler_arquivo(raiz / "launcher" / "orvan-launcher"), "launcher novo");
  ASSERT_EQ(iniciados.size(), 1u);
  EXPECT_EQ(iniciados[0],
            (std::vector<std::string>{(raiz / "launcher" / "orvan-launcher").string(), "--depois-de", "777"}));
  EXPECT_TRUE(encerrado);
  // The run stops before the game is looked at, so no digest has been measured.
  EXPECT_FALSE(medido.copiar().has_value());
  EXPECT_FALSE(fs::exists(jogo()));  // the game is left to the new launcher
  EXPECT_TRUE(no_registro("[atualizacao] launcher novo aberto; este encerra"));
  EXPECT_TRUE(no_registro("[atualizacao] faixa: AtualizandoLauncher { bytes: 13, total: 13 }"));
  bool progresso = false;
  for (const auto& m : mensagens) progresso |= m["estado"] == "atualizando_launcher";
  EXPECT_TRUE(progresso);
}

TEST_F(Execucao, LauncherNovoQueNaoAbreSegueComOJogo) {
  // The start fails only after the new launcher file has been put in place. The file stays
  // replaced, the running process does not exit, and it goes on to update the game itself.
  iniciar_da_certo = false;
  pub.publicar("11", "jogo 11", std::string("launcher 11"));
  Faixa f = rodar();
  EXPECT_EQ(para_json(f).dump(), R"({"estado":"atualizado","versao":"11"})");
  EXPECT_FALSE(encerrado);
  EXPECT_EQ(ler_arquivo(raiz / "launcher" / "orvan-launcher"), "launcher 11");
  EXPECT_TRUE(
      no_registro("[atualizacao] o launcher novo esta no lugar e nao abriu (exec falhou de proposito); este "
                  "segue ate fechar"));
  // After the launcher progress, the page is told to leave it.
  size_t ultimo_launcher = 0, verificando_depois = 0;
  for (size_t i = 0; i < mensagens.size(); ++i) {
    if (mensagens[i]["estado"] == "atualizando_launcher") ultimo_launcher = i;
    if (mensagens[i]["estado"] == "verificando" && ultimo_launcher && i > ultimo_launcher) verificando_depois = i;
  }
  EXPECT_GT(verificando_depois, ultimo_launcher);

  // The same launcher on the next run: it matches the published one, and a
  // download of it kept by an earlier launch is of no more use.
  const fs::path parcial = raiz / "launcher" / ("orvan-launcher." + teste::sha256_hex_de_teste("launcher 11") + ".tmp");
  gravar_arquivo(parcial, "launcher");
  f = rodar();
  EXPECT_TRUE(no_registro("[atualizacao] launcher confere com o publicado"));
  EXPECT_FALSE(fs::exists(parcial));
}

TEST_F(Execucao, SemTrocaNaoMexeEmNada) {
  // With sem_troca the run still verifies and measures but writes nothing in the launcher folder.
  // An outdated game is reported as desatualizado instead of being replaced, the launcher is left
  // alone, and so is a leftover .tmp that a normal run would remove.
  ambiente.sem_troca = true;
  pub.publicar("12", "jogo 12", std::string("launcher 12"));
  gravar_arquivo(jogo(), "jogo local");
  gravar_arquivo(raiz / "launcher" / "ORVAN.exe.0123456789abcdef.tmp", "sobra");
  Faixa f = rodar();
  EXPECT_EQ(para_json(f).dump(), R"({"estado":"desatualizado","versao":"12"})");
  EXPECT_EQ(ler_arquivo(jogo()), "jogo local");
  EXPECT_TRUE(fs::exists(raiz / "launcher" / "ORVAN.exe.0123456789abcdef.tmp"));
  EXPECT_EQ(medido.copiar(), teste::sha256_hex_de_teste("jogo local"));
  EXPECT_TRUE(no_registro("[atualizacao] launcher de desenvolvimento ou fora do Windows: nao se troca"));
  EXPECT_TRUE(no_registro("desenvolvimento ou fora do Windows, nao troco"));
}

TEST_F(Execucao, DuasChamadasAoMesmoTempoNaoSeMisturam) {
  pub.publicar("13", "jogo 13");
  // The first run stops in its pair pause until the second is waiting for the lock.
  gravar_arquivo(pub.pasta / "manifest.sig", teste::assinar_para_teste("outro") + "\n");
  const std::string boa = teste::assinar_para_teste(pub.manifesto) + "\n";
  std::promise<void> segunda_esperando;
  auto esperando = segunda_esperando.get_future();
  // Called when a run finds the lock taken. A promise may be set just once, which fits because the
  // first run gets the lock without waiting.
  estado.ao_esperar_a_vez = [&] { segunda_esperando.set_value(); };
  // Runs inside the first run's pause. It holds that run until the second is known to be waiting,
  // then publishes the right signature so that the retry succeeds. Without the wait, the first
  // could finish before the second arrived and the test would show nothing about overlap.
  ao_esperar = [&] {
    esperando.wait();
    gravar_arquivo(pub.pasta / "manifest.sig", boa);
  };
  std::vector<std::pair<int, Json>> todas;
  std::mutex t;
  // Tags each message with the run that sent it. The two runs call back from different threads, so
  // the shared list is filled under a mutex.
  auto rodar_como = [&](int quem) {
    return atualizar_jogo(ambiente, estado, [&, quem](const Json& m) {
      std::lock_guard g(t);
      todas.emplace_back(quem, m);
    });
  };
  auto primeira = std::async(std::launch::async, rodar_como, 1);
  while (servidor->pedidos().empty()) std::this_thread::yield();  // the first holds the lock
  auto segunda = std::async(std::launch::async, rodar_como, 2);
  EXPECT_EQ(para_json(primeira.get()).dump(), R"({"estado":"atualizado","versao":"13"})");
  EXPECT_EQ(para_json(segunda.get()).dump(), R"({"estado":"atualizado","versao":"13"})");
  ASSERT_FALSE(todas.empty());
  EXPECT_EQ(todas.front().first, 1);
  // Counts the leading messages of run 1. That block must end in its final state, and everything
  // after it must belong to run 2. A sequence such as 1, 2, 1 would stop the count at 1 and fail
  // the loop below.
  size_t fim_da_primeira = 0;
  while (fim_da_primeira < todas.size() && todas[fim_da_primeira].first == 1) ++fim_da_primeira;
  EXPECT_EQ(todas[fim_da_primeira - 1].second.dump(), R"({"estado":"atualizado","versao":"13"})");
  for (size_t i = fim_da_primeira; i < todas.size(); ++i) EXPECT_EQ(todas[i].first, 2);
  EXPECT_EQ(todas[fim_da_primeira].second.dump(), R"({"estado":"verificando"})");
}

TEST_F(Execucao, ExeTrocadoNoBucketNuncaEntraNaPasta) {
  pub.publicar("14", "jogo 14");
  const std::string sha = teste::sha256_hex_de_teste("jogo 14");
  // "jogo XX" and "jogo 14" are both 7 bytes, so a size check passes and the digest alone can tell
  // them apart.
  gravar_arquivo(pub.pasta / "exe" / sha, "jogo XX");  // same size, other bytes
  gravar_arquivo(jogo(), "jogo antigo");
  Faixa f = rodar();
  EXPECT_EQ(para_json(f).dump(), R"({"estado":"falha","motivo":"download","jogoInstalado":true})");
  EXPECT_EQ(ler_arquivo(jogo()), "jogo antigo");
  EXPECT_EQ(medido.copiar(), teste::sha256_hex_de_teste("jogo antigo"));
  EXPECT_TRUE(no_registro("[atualizacao] o exe baixado nao e o do manifesto ("));
  // The folder may hold ORVAN.exe and files with no extension, so a .tmp left from the rejected
  // download would fail here.
  for (const auto& e : fs::directory_iterator(raiz / "launcher"))
    EXPECT_EQ(e.path().extension(), e.path().filename() == "ORVAN.exe" ? ".exe" : "") << e.path();
}

TEST_F(Execucao, LauncherQueOBucketNaoTemNaoImpedeOJogo) {
  pub.publicar("15", "jogo 15", std::string("launcher 15"));
  // The manifest still names this launcher, but its file under exe/ is gone and the server answers
  // 404. That costs the self-update alone; the game is a separate download and goes on.
  fs::remove(pub.pasta / "exe" / teste::sha256_hex_de_teste("launcher 15"));
  Faixa f = rodar();
  EXPECT_EQ(para_json(f).dump(), R"({"estado":"atualizado","versao":"15"})");
  EXPECT_EQ(ler_arquivo(raiz / "launcher" / "orvan-launcher"), "launcher em uso");
  EXPECT_TRUE(iniciados.empty());
  EXPECT_TRUE(
      no_registro("[atualizacao] launcher: download falhou (exe: HTTP 404, o bucket ainda publica); segue este"));
  EXPECT_EQ(pausas.size(), 3u);  // the download's own retries
}

TEST_F(Execucao, PastaDoLauncherSemEscritaSoPerdeOQueTeriaDeTrocar) {
  pub.publicar("16", "jogo 16", std::string("launcher 16"));
  // The installed game already equals the published one, which leaves the launcher as the single
  // thing this run would want to write.
  gravar_arquivo(jogo(), "jogo 16");
  teste::PastaSemEscrita sem_escrita(raiz / "launcher");
  if (!sem_escrita.por_que_nao().empty())
    GTEST_SKIP() << "pasta sem escrita indisponivel: " << sem_escrita.por_que_nao();

  // The game matches: only the self-update is lost, and the page leaves the launcher display.
  Faixa f = rodar();
  EXPECT_EQ(para_json(f).dump(), R"({"estado":"atualizado","versao":"16"})");
  EXPECT_TRUE(iniciados.empty());
  EXPECT_EQ(ler_arquivo(raiz / "launcher" / "orvan-launcher"), "launcher em uso");
  EXPECT_TRUE(
      std::regex_search(registro(), std::regex(R"(\[atualizacao\] launcher: nao criei o \.tmp \(.+\); segue este\n)")))
      << registro();
  // No atualizando_launcher message was sent, because the .tmp could not be created. The second
  // verificando is sent all the same, followed by the final state.
  ASSERT_EQ(mensagens.size(), 3u);
  EXPECT_EQ(mensagens[0].dump(), R"({"estado":"verificando"})");
  EXPECT_EQ(mensagens[1].dump(), R"({"estado":"verificando"})");

  // A new game cannot be put there either: the run fails with "pasta" and keeps the local digest.
  pub.publicar("17", "jogo 17", std::string("launcher 16"));
  f = rodar();
  EXPECT_EQ(para_json(f).dump(), R"({"estado":"falha","motivo":"pasta","jogoInstalado":true})");
  EXPECT_EQ(ler_arquivo(jogo()), "jogo 16");
  EXPECT_EQ(medido.copiar(), teste::sha256_hex_de_teste("jogo 16"));
  EXPECT_TRUE(std::regex_search(registro(), std::regex(R"(\[atualizacao\] nao criei o \.tmp ao lado do jogo: .+\n)")))
      << registro();
}

// A download cut short stays under its digest's name; the next run asks only
// for what is missing.
TEST_F(Execucao, DownloadQueFalhouRetomaNaProximaAbertura) {
  const std::string bytes = teste::bytes_de_teste(600000, 3);
  pub.publicar("20", bytes);
  const std::string sha = teste::sha256_hex_de_teste(bytes);
  // The first answer breaks off after 250000 bytes and the next three are 503. Together they use
  // up the attempts of one run, so it ends in a download failure with the received part kept on
  // disk.
  servidor->falhar_em("/exe/", teste::FalhaDoServidor::cortar_apos(250000));
  servidor->falhar_em("/exe/", teste::FalhaDoServidor::com_status(503), 3);
  Faixa f = rodar();
  EXPECT_EQ(para_json(f).dump(), R"({"estado":"falha","motivo":"download","jogoInstalado":false})");
  const fs::path parcial = raiz / "launcher" / ("ORVAN.exe." + sha + ".tmp");
  ASSERT_TRUE(fs::exists(parcial));
  EXPECT_EQ(fs::file_size(parcial), 250000u);

  // Clears the server's counters, so that the byte total below covers the second run alone.
  servidor->zerar();
  mensagens.clear();
  f = rodar();
  EXPECT_EQ(para_json(f).dump(), R"({"estado":"atualizado","versao":"20"})");
  EXPECT_TRUE(ler_arquivo(jogo()) == bytes);
  EXPECT_EQ(ranges_do_exe(*servidor).back(), "bytes=250000-");
  // The hint equals the record: versao.json and the missing part, nothing else.
  EXPECT_EQ(servidor->bytes_enviados(), ler_arquivo(pub.pasta / "versao.json").size() + 350000);
  // Progress resumes at the kept size, not at 0, so the page counts the part already present.
  EXPECT_EQ(mensagens.at(1).dump(), R"({"estado":"baixando","bytes":250000,"total":600000})");
  EXPECT_TRUE(no_registro("[atualizacao] retomando o download de outra abertura a partir de 250000 bytes"));
  EXPECT_EQ(teste::nomes_na_pasta(raiz / "launcher"), (std::vector<std::string>{"ORVAN.exe", "orvan-launcher"}));
}

TEST_F(Execucao, DownloadGuardadoEstragadoOuVelhoNaoEntraNaPasta) {
  const std::string bytes = teste::bytes_de_teste(400000, 4);
  pub.publicar("21", bytes);
  const std::string sha = teste::sha256_hex_de_teste(bytes);
  const fs::path pasta = raiz / "launcher";
  const std::string parcial = "ORVAN.exe." + sha + ".tmp";
  const std::string de_outro = "ORVAN.exe." + teste::sha256_hex_de_teste("jogo 20") + ".tmp";
  // Garbage of 300000 bytes is resumed first, fails the digest over the joined file and leads to
  // one full download. A file longer than the published 400000 bytes is removed before asking for
  // anything. Names with another digest or none are removed as leftovers. A complete, correct file
  // needs no request at all.
  struct Caso {
    std::string nome;
    std::map<std::string, std::string> arquivos;  // left in the folder by an earlier launch
    std::vector<std::string> ranges;              // of the exe/ requests
    std::vector<std::string> linhas;
  } casos[] = {
      {"lixo no meio",
       {{parcial, std::string(300000, 'X')}},
       {"bytes=300000-", ""},
       {"[atualizacao] o download retomado nao e o do manifesto; baixando inteiro"}},
      {"maior que o publicado",
       {{parcial, bytes + "a mais"}},
       {""},
       {"[atualizacao] resto de outra abertura removido: " + parcial}},
      {"de outra versao, e um .tmp comum",
       {{de_outro, "outra versao"}, {"ORVAN.exe.0123456789abcdef.tmp", "sobra"}},
       {""},
       {"[atualizacao] resto de outra abertura removido: " + de_outro,
        "[atualizacao] resto de outra abertura removido: ORVAN.exe.0123456789abcdef.tmp"}},
      {"inteiro e certo", {{parcial, bytes}}, {}, {}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    // The previous case left the right game installed; with it in place the run would have nothing
    // to download and the kept file would never be tried.
    fs::remove(jogo());
    for (const auto& [nome, conteudo] : c.arquivos) gravar_arquivo(pasta / nome, conteudo);
    const size_t antes = ranges_do_exe(*servidor).size();
    Faixa f = rodar();
    EXPECT_EQ(para_json(f).dump(), R"({"estado":"atualizado","versao":"21"})");
    EXPECT_TRUE(ler_arquivo(jogo()) == bytes);
    // The list of ranges spans all runs on this server, so the comparison starts at the count
    // taken before this one.
    const auto ranges = ranges_do_exe(*servidor);
    EXPECT_EQ(std::vector<std::string>(ranges.begin() + static_cast<long>(antes), ranges.end()), c.ranges);
    for (const auto& l : c.linhas) EXPECT_TRUE(no_registro(l + "\n")) << l;
    EXPECT_EQ(teste::nomes_na_pasta(pasta), (std::vector<std::string>{"ORVAN.exe", "orvan-launcher"}));
  }

  // The game already matches: a kept download of it is of no more use.
  gravar_arquivo(pasta / parcial, "meio");
  EXPECT_EQ(para_json(rodar()).dump(), R"({"estado":"atualizado","versao":"21"})");
  EXPECT_FALSE(fs::exists(pasta / parcial));
}

TEST(ArquivoPequeno, TetoExatoPassaUmAMaisNao) {
  teste::PastaTemporaria raiz;
  gravar_arquivo(raiz / "manifest.json", std::string(100, 'm'));
  ServidorDeAtualizacao servidor(raiz.caminho());
  auto cliente = ClienteDeAtualizacao::criar();
  ASSERT_TRUE(cliente.ok());
  ContextoDaAtualizacao ctx;
  ctx.cliente = cliente->get();
  ctx.base = servidor.base();
  // The third value is the size ceiling and it is inclusive: 100 bytes pass a limit of 100 and
  // fail a limit of 99.
  auto exato = buscar_arquivo_pequeno(ctx, {"manifest.json", std::chrono::seconds(5), 100});
  ASSERT_TRUE(exato.ok());
  EXPECT_EQ(exato->size(), 100u);
  auto grande = buscar_arquivo_pequeno(ctx, {"manifest.json", std::chrono::seconds(5), 99});
  ASSERT_FALSE(grande.ok());
  // The server did answer, so an oversized file must not be reported as an unreachable host.
  EXPECT_FALSE(grande.erro().inalcancavel);
  EXPECT_EQ(grande.erro().texto, "manifest.json passou de 99 bytes");
  // The served folder contains only manifest.json, so asking for the signature gives a 404, whose
  // text carries the file name and the HTTP status.
  auto falta = buscar_arquivo_pequeno(ctx, kManifestoSig);
  ASSERT_FALSE(falta.ok());
  EXPECT_EQ(falta.erro().texto, "manifest.sig: HTTP 404 Not Found");
}

TEST(BaseDaAtualizacao, BarraNoFimERegraDoEndereco) {
  // A missing final slash is added, and one already there, as in the next address, is not doubled.
  // Plain http is accepted here because the host is the local machine.
  EXPECT_EQ(base_da_atualizacao("http://127.0.0.1:9/update").valor(), "http://127.0.0.1:9/update/");
  auto remota = base_da_atualizacao("https://exemplo.invalid/a/update/");
  ASSERT_TRUE(remota.ok()) << remota.erro();
  EXPECT_EQ(remota.valor(), "https://exemplo.invalid/a/update/");
  // The same host passed with https just above, so the scheme is what gets this address refused.
  auto remoto = base_da_atualizacao("http://exemplo.invalid/update/");
  ASSERT_FALSE(remoto.ok());
  EXPECT_EQ(remoto.erro(), "ORVAN_UPDATE: endereco remoto exige https");
}

}  // namespace
}  // namespace orvan::atualizacao

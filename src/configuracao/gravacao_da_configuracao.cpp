/*
 * Turns a settings request into a rewritten settings file. The request is read from JSON, checked
 * and expanded into section/key/value changes, laid over the parsed old file, rendered whole,
 * compared with the old content and swapped in through a temporary file. Each stage can stop the
 * save before the file is replaced, and the refusal is logged and handed back as an Impedimento.
 * Saving and the clean-up of leftovers share one mutex, since both work on the same temporary
 * path.
 */
#include "configuracao/gravacao_da_configuracao.hpp"

#include <algorithm>
#include <array>
#include <mutex>
#include <system_error>

#include "configuracao/conferencia_da_gravacao.hpp"
#include "configuracao/tabelas.hpp"
#include "configuracao/texto_json.hpp"
#include "nucleo/gravacao_por_troca.hpp"
#include "nucleo/leitura_de_registros.hpp"
#include "plataforma/arquivos.hpp"
#include "registro/registro.hpp"

namespace orvan::configuracao {

namespace fs = std::filesystem;

namespace {

// These names must match the ones read in ler_mudancas: a field read there but absent here is
// refused as unknown before it is looked at.
constexpr std::array<std::string_view, 13> kMembros = {"monitor", "displaymode", "nativa", "resolucao", "fpslimit",
                                                       "vsync",   "preset",      "master", "sfx",       "musicvol",
                                                       "sound",   "music",       "lang"};

// Two saves at once would share the temporary file, and the later one would
// write over the earlier one's change: the second waits for the first.
std::mutex& trava_da_gravacao() {
  static std::mutex trava;
  return trava;
}

// Text and written form are the same bare digits: 60 gives "60" twice, so the file gets no quotes
// around it.
ValorDoArquivo inteiro(int32_t n) {
  std::string t = std::to_string(n);
  return {t, t};
}
ValorDoArquivo bandeira(bool b) { return inteiro(b ? 1 : 0); }
ValorDoArquivo texto(std::string t) {
  // The form is built before t is moved into the result.
  std::string forma = string_json(t);
  return {std::move(t), std::move(forma)};
}

template <class C, class T>
bool contem(const C& colecao, const T& valor) {
  return std::find(colecao.begin(), colecao.end(), valor) != colecao.end();
}

bool de_0_a_100(int32_t n) { return n >= 0 && n <= 100; }

// Logs the refusal and gives the same reason back, so a caller can refuse and return in one
// statement.
Impedimento recusar(Impedimento motivo) {
  registrar("[configuracao] nao gravei: " + std::string(nome_de_depuracao(motivo)));
  return motivo;
}

}  // namespace

Resultado<Mudancas> ler_mudancas(const Json& objeto) {
  if (!objeto.is_object()) return erro("expected an object");
  // A misspelt field fails the whole request instead of being silently ignored.
  for (const auto& [nome, valor] : objeto.items())
    if (!contem(kMembros, std::string_view(nome))) return erro("unknown field `" + nome + "`");
  auto lido = leitura::ler_registro_de_json<Mudancas>(objeto, [](leitura::Membros& m, Mudancas& r) {
    m.opcional("monitor", r.monitor);
    m.opcional("displaymode", r.displaymode);
    m.opcional("nativa", r.nativa);
    m.opcional("resolucao", r.resolucao);
    m.opcional("fpslimit", r.fpslimit);
    m.opcional("vsync", r.vsync);
    m.opcional("preset", r.preset);
    m.opcional("master", r.master);
    m.opcional("sfx", r.sfx);
    m.opcional("musicvol", r.musicvol);
    m.opcional("sound", r.sound);
    m.opcional("music", r.music);
    m.opcional("lang", r.lang);
  });
  if (!lido) return erro(lido.erro().mensagem());
  return std::move(*lido);
}

// All or nothing: the first value out of its list or range refuses the request, and changes
// already collected are dropped. Fields that were not sent add no change, so an empty request
// gives an empty list.
Resultado<std::vector<Mudanca>, Impedimento> conferir_mudancas(const Mudancas& m,
                                                               const std::vector<MonitorDaTela>& monitores) {
  std::vector<Mudanca> mudancas;
  auto invalida = [] { return Resultado<std::vector<Mudanca>, Impedimento>(erro(Impedimento::Invalida)); };

  if (m.monitor) {
    if (!std::any_of(monitores.begin(), monitores.end(),
                     [&](const MonitorDaTela& d) { return d.device == *m.monitor; }))
      return invalida();
    mudancas.push_back({"video", "monitor", texto(*m.monitor)});
  }
  if (m.displaymode) {
    if (!contem(kModos, *m.displaymode)) return invalida();
    mudancas.push_back({"video", "displaymode", inteiro(*m.displaymode)});
  }
  // The two fields are only accepted as a consistent pair: native alone, or native false with a
  // listed resolution. Native true with a resolution, native false without one, or a resolution by
  // itself falls to the last branch and is refused.
  if (m.nativa == true && !m.resolucao) {
    mudancas.push_back({"video", "nativeres", bandeira(true)});
    mudancas.push_back({"video", "resolution", texto("")});
  } else if (m.nativa == false && m.resolucao && contem(kResolucoes, std::string_view(*m.resolucao))) {
    mudancas.push_back({"video", "nativeres", bandeira(false)});
    mudancas.push_back({"video", "resolution", texto(*m.resolucao)});
  } else if (m.nativa || m.resolucao) {
    return invalida();
  }
  if (m.fpslimit) {
    if (!contem(kQuadros, *m.fpslimit)) return invalida();
    mudancas.push_back({"video", "fpslimit", inteiro(*m.fpslimit)});
  }
  if (m.vsync) mudancas.push_back({"video", "vsync", bandeira(*m.vsync)});
  if (m.preset) {
    if (!contem(kPerfis, *m.preset)) return invalida();
    // One requested preset becomes two keys with the same number.
    mudancas.push_back({"video", "applypreset", inteiro(*m.preset)});
    mudancas.push_back({"video", "preset", inteiro(*m.preset)});
  }
  for (auto [valor, chave] : {std::pair{m.master, "master"}, {m.sfx, "sfx"}, {m.musicvol, "musicvol"}}) {
    if (!valor) continue;
    // Both ends count: 0 and 100 pass, -1 and 101 refuse the request.
    if (!de_0_a_100(*valor)) return invalida();
    mudancas.push_back({"audio", chave, inteiro(*valor)});
  }
  if (m.sound) mudancas.push_back({"audio", "sound", bandeira(*m.sound)});
  if (m.music) mudancas.push_back({"audio", "music", bandeira(*m.music)});
  if (m.lang) {
    if (*m.lang != "Eng" && *m.lang != "Spn" && *m.lang != "Por") return invalida();
    mudancas.push_back({"general", "lang", texto(*m.lang)});
  }
  return mudancas;
}

// Writes sections and members in the byte order of their names, whatever order the old file had.
// An empty document gives just the two braces.
std::string renderizar(const DocumentoDeConfiguracao& documento) {
  std::string saida = "{\n";
  size_t secoes_restantes = documento.size();
  for (const auto& [nome, valores] : documento) {
    saida += "  " + string_json(nome) + ": {\n";
    size_t restantes = valores.size();
    for (const auto& [chave, valor] : valores) {
      saida += "    " + string_json(chave) + ": " + (valor.forma ? *valor.forma : valor_pela_regra(valor.texto));
      // The counter drops before it is tested: with two members it reads 1 after the first, which
      // gets a comma, and 0 after the last, which gets none.
      saida += --restantes ? ",\n" : "\n";
    }
    saida += --secoes_restantes ? "  },\n" : "  }\n";
  }
  saida += "}\n";
  return saida;
}

// Empty input has no obstacle and no sections, so a file that does not exist yet comes out holding
// only the changes.
Resultado<std::string> texto_da_gravacao(std::string_view antes, const std::vector<Mudanca>& mudancas) {
  LeituraDoArquivo lido = ler_com_obstaculos(antes);
  if (lido.obstaculo)
    return erro("o arquivo tem " + lido.obstaculo->motivo + " na linha " + std::to_string(lido.obstaculo->linha) +
                ", que a gravacao nao reescreveria igual");
  // Taken before the changes go in, because the check below needs the old values to build its own
  // expectation.
  const MapaDeConfiguracao textos_de_antes = textos_do_documento(lido.documento);
  // Replaces text and form together; a form left over from the old value would be what renderizar
  // writes.
  for (const auto& m : mudancas) lido.documento[m.secao][m.chave] = m.valor;
  std::string depois = (lido.com_bom ? "\xEF\xBB\xBF" : "") + renderizar(lido.documento);
  if (auto problema = o_que_a_gravacao_mudaria(antes, textos_de_antes, mudancas, depois)) return erro(*problema);
  return depois;
}

fs::path caminho_temporario(const fs::path& caminho) {
  fs::path tmp = caminho;
  // Appends to the file name instead of adding a path component: config.json gives
  // config.json.launcher.tmp in the same folder.
  tmp += ".launcher.tmp";
  return tmp;
}

Feito<> gravar_com_troca(const fs::path& caminho, std::string_view texto) {
  return gravar_por_troca(caminho, caminho_temporario(caminho), texto);
}

// Nullopt means success, including a request that changes nothing, which returns before the lock,
// the game check and any file access.
std::optional<Impedimento> gravar_configuracao(const Mudancas& pedido,
                                               const std::vector<MonitorConectado>& conectados) {
  auto mudancas = conferir_mudancas(pedido, lista_de_monitores(conectados));
  if (!mudancas) return recusar(mudancas.erro());
  if (mudancas->empty()) return std::nullopt;

  // Held until the function returns, so reading the old file and replacing it are one step: a
  // waiting save starts from the result of the one before.
  std::lock_guard trava(trava_da_gravacao());
  if (auto jogo = impedimento_do_jogo()) return recusar(*jogo);
  const auto caminho = caminho_da_configuracao();
  if (!caminho) return recusar(Impedimento::Ilegivel);
  // A settings file that is a link stays one: the new file replaces the
  // link's target, beside it.
  const auto destino = plataforma::alvo_final(*caminho);
  if (!destino) {
    registrar("[configuracao] a gravacao falhou: " + destino.erro());
    return recusar(Impedimento::Gravacao);
  }
  auto lido = plataforma::ler_arquivo_inteiro(*destino);
  // A missing file goes on as empty text, but one that exists and cannot be read stops here;
  // treating it as empty would replace all its settings with just the changes.
  if (!lido && !lido.erro().inexistente) {
    registrar("[configuracao] nao gravei: o arquivo existe e nao se leu: " + lido.erro().texto);
    return recusar(Impedimento::Ilegivel);
  }
  auto texto = texto_da_gravacao(lido ? std::string_view(*lido) : std::string_view(), *mudancas);
  if (!texto) {
    registrar("[configuracao] nao gravei: " + texto.erro());
    return recusar(Impedimento::Ilegivel);
  }
  // Replacing by rename would go through a read-only flag (Windows refuses
  // it, POSIX does not): the player's choice stands.
  if (plataforma::protegido_contra_escrita(*destino)) {
    registrar("[configuracao] a gravacao falhou: " + destino->string() + ": o arquivo e somente leitura");
    return recusar(Impedimento::Gravacao);
  }
  if (auto gravado = gravar_com_troca(*destino, *texto); !gravado) {
    registrar("[configuracao] a gravacao falhou: " + gravado.erro());
    return recusar(Impedimento::Gravacao);
  }
  return std::nullopt;
}

void limpar_sobra_da_gravacao() {
  const auto caminho = caminho_da_configuracao();
  if (!caminho) return;
  std::lock_guard trava(trava_da_gravacao());  // never under a save that is writing it
  // A save writes beside the link's target; older launchers wrote beside the link.
  std::vector<fs::path> sobras = {caminho_temporario(*caminho)};
  // Without a link both paths are equal and the second entry is skipped. If the target cannot be
  // resolved, only the first place is cleaned.
  if (auto destino = plataforma::alvo_final(*caminho); destino && *destino != *caminho)
    sobras.push_back(caminho_temporario(*destino));
  for (const auto& sobra : sobras) {
    std::error_code ec;
    // When there is no leftover, remove returns false with no error set, so the usual start logs
    // nothing.
    if (fs::remove(sobra, ec))
      registrar("[configuracao] sobra de uma gravacao interrompida removida");
    else if (ec)
      registrar("[configuracao] a sobra de uma gravacao interrompida nao saiu: " + ec.message());
  }
}

}  // namespace orvan::configuracao

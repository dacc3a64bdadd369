/*
 * Runs the core without a screen: requests come in as JSON lines, and replies, events and window
 * operations go out the same way. ler_opcoes turns the command line into the simulated monitor and
 * settings; construir must then store the Montagem before rodar starts reading. rodar cuts the
 * input into lines, tratar checks a line and passes it to despachar, and the callback writes the
 * reply under the request's id. Window state sits behind trava_janelas_ and output behind
 * trava_saida_, so calls may come from several threads.
 */
#include "casco_sem_tela/casco_sem_tela.hpp"

#include <charconv>
#include <cmath>
#include <string>

#include "nucleo/definicoes.hpp"
#include "plataforma/pastas.hpp"
#include "plataforma/processos.hpp"
#include "registro/registro.hpp"

namespace orvan::casco_sem_tela {

namespace {

// The whole text has to be the number: "12px", " 12" and an empty text all fail.
template <class N>
bool ler_numero(std::string_view s, N& n) {
  auto [fim, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
  return !s.empty() && ec == std::errc() && fim == s.data() + s.size();
}

// "X,Y,WxH"
bool ler_area(std::string_view s, Area& a) {
  // Each search starts after the previous separator, and a miss carries npos forward so the test
  // below catches it. For "0,0,1920x1040" v1 is 1, v2 is 3 and x is 8, which leaves 0, 0, 1920 and
  // 1040.
  auto v1 = s.find(','), v2 = s.find(',', v1 == s.npos ? v1 : v1 + 1), x = s.find('x', v2 == s.npos ? v2 : v2 + 1);
  if (v1 == s.npos || v2 == s.npos || x == s.npos) return false;
  return ler_numero(s.substr(0, v1), a.x) && ler_numero(s.substr(v1 + 1, v2 - v1 - 1), a.y) &&
         ler_numero(s.substr(v2 + 1, x - v2 - 1), a.largura) && ler_numero(s.substr(x + 1), a.altura);
}

// "NAME,X,Y,WxH" or "NAME,X,Y,WxH,principal"
bool ler_monitor(std::string_view s, MonitorConectado& m) {
  size_t virgula = s.find(',');
  if (virgula == 0 || virgula == s.npos) return false;
  m.nome = std::string(s.substr(0, virgula));
  std::string_view resto = s.substr(virgula + 1);
  constexpr std::string_view kPrincipal = ",principal";
  m.principal = resto.size() > kPrincipal.size() && resto.ends_with(kPrincipal);
  // The suffix has to go before the area is parsed, or the height would have trailing text and
  // fail: "DP-1,0,0,1920x1080,principal" becomes the name DP-1 and the area "0,0,1920x1080".
  if (m.principal) resto.remove_suffix(kPrincipal.size());
  return ler_area(resto, m.retangulo);
}

}  // namespace

// Unknown arguments are skipped without an error. A repeated option keeps its last value, except
// --monitor, which adds to the list.
Resultado<OpcoesDoCascoSemTela> ler_opcoes(const std::vector<std::string>& argumentos) {
  OpcoesDoCascoSemTela o;
  o.argumentos_do_run = argumentos;
  for (size_t i = 0; i < argumentos.size(); ++i) {
    const std::string& a = argumentos[i];
    // Moves i onto the value, so the loop does not read it as an option; nullopt when the option
    // is the last argument.
    auto valor = [&]() -> std::optional<std::string> {
      if (i + 1 >= argumentos.size()) return std::nullopt;
      return argumentos[++i];
    };
    if (a == "--pasta-do-launcher") {
      auto v = valor();
      if (!v) return erro("--pasta-do-launcher sem valor");
      o.pasta_do_launcher = *v;
    } else if (a == "--area") {
      auto v = valor();
      if (!v || !ler_area(*v, o.monitor.area)) return erro("--area espera X,Y,LxA");
    } else if (a == "--monitor") {
      auto v = valor();
      MonitorConectado m;
      if (!v || !ler_monitor(*v, m)) return erro("--monitor espera NOME,X,Y,LxA[,principal]");
      o.monitores.push_back(std::move(m));
    } else if (a == "--escala") {
      auto v = valor();
      double e = 0;
      if (!v || !ler_numero(*v, e)) return erro("--escala espera um numero");
      o.monitor.escala = e;
    } else if (a == "--abridor") {
      auto v = valor();
      if (!v) return erro("--abridor sem valor");
      o.abridor = *v;
    } else if (a == "--teto-ms" || a == "--splash-minimo-ms") {
      auto v = valor();
      uint32_t ms = 0;
      if (!v || !ler_numero(*v, ms)) return erro(a + " espera milissegundos");
      (a == "--teto-ms" ? o.teto_do_splash : o.splash_minimo) = std::chrono::milliseconds(ms);
    } else if (a == "--espera-do-anterior-ms") {
      auto v = valor();
      uint32_t ms = 0;
      if (!v || !ler_numero(*v, ms)) return erro(a + " espera milissegundos");
      o.espera_do_anterior = std::chrono::milliseconds(ms);
    } else if (a == "--sem-caminho-proprio") {
      o.sem_caminho_proprio = true;
    } else if (a == "--depois-de") {
      ++i;  // start-up reads it from argumentos_do_run
    }
  }
  return o;
}

CascoSemTela::CascoSemTela(OpcoesDoCascoSemTela opcoes, int entrada, std::ostream& saida, Execucao& execucao)
    : opcoes_(std::move(opcoes)), entrada_(entrada), saida_(saida), execucao_(execucao) {
  // Inner sizes in physical pixels, as a real shell reports them.
  auto fisico = [&](double logico) { return static_cast<uint32_t>(std::lround(logico * opcoes_.monitor.escala)); };
  // With --escala 1.5 the splash is 660 by 450 and the main window 1350 by 900.
  janelas_["splash"] = {{fisico(440), fisico(300)}};
  janelas_["main"] = {{fisico(900), fisico(600)}};
}

CascoSemTela::~CascoSemTela() = default;

// Bytes that are not valid UTF-8 are replaced, since dump would otherwise throw. The text is built
// before the lock, and the single locked write keeps lines from different threads whole; the flush
// lets the reader see each one at once.
bool CascoSemTela::escrever(const Json& linha) {
  std::string texto = linha.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
  std::lock_guard t(trava_saida_);
  saida_ << texto << std::flush;
  return saida_.good();
}

// Call it with trava_janelas_ held, and drop the pointer before releasing the lock, because fechar
// may erase the window.
CascoSemTela::JanelaSimulada* CascoSemTela::achar(std::string_view janela) {
  auto it = janelas_.find(janela);
  return it == janelas_.end() ? nullptr : &it->second;
}

// Writes the operation as one line, {"janela":"main","op":"show"} for example. The callers release
// trava_janelas_ first, so slow output does not hold up window queries. A failed write is not
// reported.
Feito<> CascoSemTela::operar(std::string_view janela, Json op) {
  Json linha = {{"janela", std::string(janela)}};
  for (auto& [k, v] : op.items()) linha[k] = v;
  escrever(linha);
  return feito;
}

bool CascoSemTela::existe(std::string_view janela) {
  std::lock_guard t(trava_janelas_);
  return achar(janela) != nullptr;
}

Feito<> CascoSemTela::mostrar(std::string_view janela) {
  {
    std::lock_guard t(trava_janelas_);
    auto* j = achar(janela);
    if (!j) return erro("janela " + std::string(janela) + " nao existe");
    j->visivel = true;
  }
  return operar(janela, {{"op", "show"}});
}

Feito<> CascoSemTela::fechar(std::string_view janela) {
  {
    std::lock_guard t(trava_janelas_);
    if (!achar(janela)) return erro("janela " + std::string(janela) + " nao existe");
    janelas_.erase(janelas_.find(janela));
  }
  return operar(janela, {{"op", "close"}});
}

Feito<> CascoSemTela::focar(std::string_view janela) {
  {
    std::lock_guard t(trava_janelas_);
    if (!achar(janela)) return erro("janela " + std::string(janela) + " nao existe");
  }
  return operar(janela, {{"op", "focus"}});
}

Feito<> CascoSemTela::desminimizar(std::string_view janela) {
  {
    std::lock_guard t(trava_janelas_);
    auto* j = achar(janela);
    if (!j) return erro("janela " + std::string(janela) + " nao existe");
    j->minimizada = false;
  }
  return operar(janela, {{"op", "unminimise"}});
}

Resultado<bool> CascoSemTela::visivel(std::string_view janela) {
  std::lock_guard t(trava_janelas_);
  auto* j = achar(janela);
  if (!j) return erro("janela " + std::string(janela) + " nao existe");
  return j->visivel;
}

// The name is ignored, so even a closed window gets the simulated monitor.
Resultado<std::optional<Monitor>> CascoSemTela::monitor_da_janela(std::string_view) {
  return std::optional<Monitor>(opcoes_.monitor);
}

std::vector<MonitorConectado> CascoSemTela::monitores_conectados() { return opcoes_.monitores; }

Resultado<std::optional<Monitor>> CascoSemTela::monitor_principal() { return std::optional<Monitor>(opcoes_.monitor); }

Resultado<Tamanho> CascoSemTela::tamanho_interno(std::string_view janela) {
  std::lock_guard t(trava_janelas_);
  auto* j = achar(janela);
  if (!j) return erro("janela " + std::string(janela) + " nao existe");
  // Physical pixels, as a real shell reports them.
  Tamanho fisico = j->tamanho;
  return fisico;
}

// Only reported, not stored: tamanho_interno stays the same after a zoom.
Feito<> CascoSemTela::definir_zoom(std::string_view janela, double zoom) {
  if (!existe(janela)) return erro("janela " + std::string(janela) + " nao existe");
  return operar(janela, {{"op", "zoom"}, {"zoom", zoom}});
}

Feito<> CascoSemTela::definir_tamanho(std::string_view janela, Tamanho tamanho) {
  {
    std::lock_guard t(trava_janelas_);
    auto* j = achar(janela);
    if (!j) return erro("janela " + std::string(janela) + " nao existe");
    j->tamanho = tamanho;
  }
  return operar(janela, {{"op", "size"}, {"largura", tamanho.largura}, {"altura", tamanho.altura}});
}

Feito<> CascoSemTela::mover(std::string_view janela, int32_t x, int32_t y) {
  if (!existe(janela)) return erro("janela " + std::string(janela) + " nao existe");
  return operar(janela, {{"op", "position"}, {"x", x}, {"y", y}});
}

// Without --abridor the target is only written out. With it, the call waits for that program, and
// any exit code but 0 becomes an error.
Feito<> CascoSemTela::abrir(const std::string& alvo) {
  if (!opcoes_.abridor) {
    escrever({{"abrir", alvo}});
    return feito;
  }
  auto codigo = plataforma::executar_e_esperar({*opcoes_.abridor, alvo});
  if (!codigo) return erro(codigo.erro());
  if (*codigo != 0) return erro(*opcoes_.abridor + " terminou com o codigo " + std::to_string(*codigo));
  return feito;
}

std::optional<std::filesystem::path> CascoSemTela::pasta_de_registro() {
  auto local = plataforma::pasta_local_conhecida();
  if (!local) return std::nullopt;
  return *local / kIdentificador / "logs";
}

// This shell's page is whoever reads its output.
Feito<> CascoSemTela::emitir(const std::string& evento, const Json& carga) {
  if (!escrever({{"evento", evento}, {"payload", carga}})) return erro("a saida do casco sem tela nao aceitou a linha");
  return feito;
}

void CascoSemTela::enviar_no_canal(uint32_t canal, const Json& mensagem) {
  escrever({{"canal", canal}, {"msg", mensagem}});
}

Feito<> CascoSemTela::construir(Montagem montagem) {
  montagem_ = std::move(montagem);
  return feito;
}

Feito<> CascoSemTela::encerrar(int codigo) {
  if (encerrando_.exchange(true)) return feito;  // the first request's code stands
  codigo_ = codigo;
  if (!entrada_.acordar()) {
    // Taken back so that a later call is not treated as a repeat and can try to wake the read
    // again.
    encerrando_ = false;
    return erro("o casco sem tela nao tem como acordar a leitura");
  }
  return feito;
}

void CascoSemTela::tratar(const std::string& linha) {
  // Blank lines get no reply; a lone carriage return counts as blank.
  if (linha.find_first_not_of(" \t\r") == std::string::npos) return;
  auto lido = ler_objeto_do_pedido(linha);
  if (!lido || !lido->objeto.contains("cmd") || !lido->objeto["cmd"].is_string()) {
    escrever({{"erro", "pedido invalido: " + linha}});
    return;
  }
  Json& pedido = lido->objeto;
  // A request without an id is still run, and its reply has a null id.
  Json id = pedido.value("id", Json());
  if (lido->recusa) {
    escrever({{"id", id}, {"erro", std::move(*lido->recusa)}});
    return;
  }
  Json args = pedido.contains("args") ? std::move(pedido["args"]) : Json::object();
  // id is copied into the callback, since the reply may come after tratar returns.
  montagem_.despachar(*this, pedido["cmd"].get<std::string>(), std::move(args), [this, id](Resposta r) {
    Json saida = {{"id", id}};
    if (r.tipo == Resposta::Tipo::Ok)
      saida["ok"] = std::move(r.valor);
    else
      saida["erro"] = std::move(r.valor);
    escrever(saida);
  });
}

// Reads request lines until the input ends or encerrar asks; a request read
// after that is not run.
int CascoSemTela::rodar() {
  if (montagem_.preparar) montagem_.preparar(*this);
  // A block can end in mid-line, so the unfinished part waits here for the next read: if a block
  // holds one full request and then {"cm, the request runs and {"cm stays.
  std::string pendente;
  char bloco[4096];
  bool fim_da_entrada = false;
  while (!fim_da_entrada && !encerrando_) {
    const auto lido = entrada_.ler(bloco, sizeof bloco);
    if (lido.acordado) break;
    if (lido.fim) {
      fim_da_entrada = true;  // a last line without a line feed still counts
      if (!pendente.empty()) pendente += '\n';
    } else {
      pendente.append(bloco, lido.tamanho);
    }
    size_t fim;
    // encerrando_ is tested before each line, so requests already in the buffer are dropped once
    // one of them asks to end.
    while (!encerrando_ && (fim = pendente.find('\n')) != std::string::npos) {
      tratar(pendente.substr(0, fim));
      pendente.erase(0, fim + 1);
    }
  }
  // Late replies use this object and its output, so they must be done before the caller can
  // destroy it.
  execucao_.esperar_todas();
  return encerrando_ ? codigo_.load() : 0;
}

}  // namespace orvan::casco_sem_tela

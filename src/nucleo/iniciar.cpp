/*
 * Brings the launcher up: it sets a predicted log folder, installs the panic hook, waits for a
 * previous launcher if asked, and gives the shell builder a set of callbacks. The callbacks hold a
 * reference to the same Nucleo, which must outlive the shell. Once the shell exists, its own log
 * folder replaces the predicted one if the two differ.
 */
#include "nucleo/iniciar.hpp"

#include <charconv>

#include "plataforma/pastas.hpp"
#include "plataforma/processos.hpp"
#include "registro/panico.hpp"
#include "registro/registro.hpp"

namespace orvan {

namespace {

std::optional<std::filesystem::path> pasta_prevista() {
  auto local = plataforma::pasta_local();
  if (!local) return std::nullopt;
  return *local / kIdentificador / "logs";
}

// Component by component: repeated separators, "." and a trailing separator
// do not make two paths differ.
std::vector<std::filesystem::path> componentes(const std::filesystem::path& p) {
  std::vector<std::filesystem::path> c;
  for (const auto& parte : p)
    if (!parte.empty() && parte != ".") c.push_back(parte);
  return c;
}

bool mesma_pasta(const std::filesystem::path& a, const std::filesystem::path& b) {
  // "/a/./b/" and "/a/b" match, but ".." is not resolved and letter case counts.
  return componentes(a) == componentes(b);
}

void focar_a_primeira_visivel(Casco& casco) {
  // "main" is tried before "splash", and one window at most gets the focus; a window that is
  // hidden or whose state cannot be read is passed over.
  for (const char* rotulo : {"main", "splash"}) {
    if (!casco.existe(rotulo)) continue;
    auto visivel = casco.visivel(rotulo);
    if (!visivel || !*visivel) continue;
    (void)casco.desminimizar(rotulo);
    (void)casco.focar(rotulo);
    return;
  }
}

}  // namespace

// The first "--depois-de" decides the answer; later ones are not read.
DepoisDe ler_depois_de(const std::vector<std::string>& argumentos) {
  for (size_t i = 0; i < argumentos.size(); ++i) {
    if (argumentos[i] != "--depois-de") continue;
    if (i + 1 >= argumentos.size()) return {DepoisDe::Tipo::Invalido, 0};
    std::string_view v = argumentos[i + 1];
    // from_chars takes no plus sign, so one is removed by hand: "+42" gives 42, while "++42" is
    // invalid.
    if (!v.empty() && v.front() == '+') v.remove_prefix(1);
    uint32_t pid = 0;
    auto [fim, ec] = std::from_chars(v.data(), v.data() + v.size(), pid);
    // The whole value must be a number that fits 32 bits: "12x" stops early and 4294967296
    // overflows, so both are invalid.
    if (v.empty() || ec != std::errc() || fim != v.data() + v.size() || v.front() == '-' || v.front() == '+')
      return {DepoisDe::Tipo::Invalido, 0};
    return {DepoisDe::Tipo::Valido, pid};
  }
  return {};
}

std::string forma_de_depuracao(const std::optional<std::filesystem::path>& pasta) {
  if (!pasta) return "None";
  std::string s = "Some(\"";
  for (char c : pasta->string()) {
    if (c == '\\' || c == '"') s += '\\';
    s += c;
  }
  return s + "\")";
}

int run(const std::vector<std::string>& argumentos, Nucleo& nucleo, ConstrutorDeCasco& construtor) {
  const auto prevista = pasta_prevista();
  // Set before the hook and the first log line, so that both find a folder.
  if (prevista) registro_do_processo().definir_pasta(*prevista);
  instalar_gancho_de_panico();
  registrar(std::string("[abertura] launcher ") + kVersao + " abrindo");

  Montagem montagem;
  const DepoisDe anterior = ler_depois_de(argumentos);
  if (anterior.tipo == DepoisDe::Tipo::Valido) {
    auto terminou = plataforma::esperar_processo(anterior.pid, nucleo.espera_do_anterior);
    // Only a wait that ran out drops the guard, because the old copy may still hold it and this
    // one would end as a second copy. A wait that failed keeps the guard.
    if (terminou && !*terminou) {
      registrar("[instancia] o launcher anterior (" + std::to_string(anterior.pid) +
                ") nao saiu a tempo; esta abertura sobe sem a trava de instancia unica");
      montagem.instancia_unica = false;
    }
  }
  montagem.ao_segundo_lancamento = focar_a_primeira_visivel;

  for (const auto& antes : nucleo.antes_do_casco) antes();

  montagem.preparar = [&nucleo, prevista](Casco& casco) {
    if (auto do_casco = casco.pasta_de_registro()) {
      if (!prevista || !mesma_pasta(*prevista, *do_casco)) {
        registro_do_processo().definir_pasta(*do_casco);
        registrar("[registro] pasta prevista " + forma_de_depuracao(prevista) + " trocada pela do Casco");
      }
    }
    for (const auto& preparar : nucleo.ao_preparar) preparar(casco);
  };

  montagem.despachar = [&nucleo](Casco& casco, std::string nome, Json args, std::function<void(Resposta)> responder) {
    despachar(nucleo.comandos, nucleo.execucao, casco, std::move(nome), std::move(args), std::move(responder));
  };

  if (auto construido = construtor.construir(std::move(montagem)); !construido) {
    registrar("[abertura] o launcher nao subiu: " + construido.erro());
    return 1;
  }
  return construtor.rodar();
}

}  // namespace orvan

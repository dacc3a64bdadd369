// The credential store on Linux: the desktop's Secret Service (GNOME Keyring,
// KWallet...) through libsecret's synchronous calls. Each call runs its own
// private main loop, so it is safe on any worker thread.
//
// A locked keyring is never unlocked from here: libsecret's convenience calls
// (lookup, store) ask the service to unlock, which shows a password prompt on
// a desktop and, where no prompt can be shown, answers "no item" as if signed
// out. So every call searches without unlocking and looks at the lock itself.
#include "plataforma/credenciais.hpp"

#include <libsecret/secret.h>

#include <memory>

namespace orvan {

namespace {

struct LiberaErro {
  void operator()(GError* e) const { g_error_free(e); }
};
using ErroG = std::unique_ptr<GError, LiberaErro>;

struct LiberaTabela {
  void operator()(GHashTable* t) const { g_hash_table_unref(t); }
};
using Atributos = std::unique_ptr<GHashTable, LiberaTabela>;

struct LiberaObjeto {
  void operator()(gpointer o) const { g_object_unref(o); }
};
template <typename T>
using Objeto = std::unique_ptr<T, LiberaObjeto>;

struct LiberaValor {
  void operator()(SecretValue* v) const { secret_value_unref(v); }
};
using Valor = std::unique_ptr<SecretValue, LiberaValor>;

// A list of SecretItem, each owned by the list.
struct LiberaItens {
  void operator()(GList* l) const { g_list_free_full(l, g_object_unref); }
};
using Itens = std::unique_ptr<GList, LiberaItens>;

constexpr const char* kTrancado = "o chaveiro esta trancado";

// One entry per (service, user); the item's schema name keeps our entries
// apart from other programs' items with the same attribute names.
const SecretSchema* esquema() {
  static const SecretSchema* s =
      secret_schema_new("com.orvan.launcher.Credencial", SECRET_SCHEMA_NONE, "service", SECRET_SCHEMA_ATTRIBUTE_STRING,
                        "username", SECRET_SCHEMA_ATTRIBUTE_STRING, nullptr);
  return s;
}

Atributos atributos(std::string_view servico, std::string_view usuario) {
  GHashTable* t = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free);
  g_hash_table_insert(t, g_strdup("service"), g_strndup(servico.data(), servico.size()));
  g_hash_table_insert(t, g_strdup("username"), g_strndup(usuario.data(), usuario.size()));
  return Atributos(t);
}

FalhaDaCredencial falha(const GError* e, bool indisponivel) {
  return {indisponivel, e && e->message ? e->message : "erro desconhecido"};
}

// The store cannot be reached at all (as opposed to an operation it refused):
// no daemon on the bus, the bus gone, or the keyring locked with no one to
// unlock it.
bool indisponivel(const GError* e) {
  if (!e) return false;
  if (e->domain == SECRET_ERROR) return e->code == SECRET_ERROR_IS_LOCKED;
  if (e->domain == G_DBUS_ERROR)
    return e->code == G_DBUS_ERROR_SERVICE_UNKNOWN || e->code == G_DBUS_ERROR_NAME_HAS_NO_OWNER ||
           e->code == G_DBUS_ERROR_NO_SERVER || e->code == G_DBUS_ERROR_DISCONNECTED ||
           e->code == G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND || e->code == G_DBUS_ERROR_SPAWN_EXEC_FAILED ||
           e->code == G_DBUS_ERROR_SPAWN_CHILD_EXITED || e->code == G_DBUS_ERROR_SPAWN_FAILED;
  if (e->domain == G_IO_ERROR) return e->code == G_IO_ERROR_CLOSED || e->code == G_IO_ERROR_CONNECTION_CLOSED;
  return false;
}

class CredenciaisSecretService final : public Credenciais {
 public:
  Resultado<std::optional<std::string>, FalhaDaCredencial> ler(std::string_view servico,
                                                               std::string_view usuario) override {
    auto s = abrir();
    if (!s) return erro(std::move(s).erro());
    auto achados = buscar(s->get(), servico, usuario, SECRET_SEARCH_LOAD_SECRETS);
    if (!achados) return erro(std::move(achados).erro());
    bool algum_trancado = false;
    for (GList* l = achados->get(); l; l = l->next) {
      auto* item = static_cast<SecretItem*>(l->data);
      if (secret_item_get_locked(item)) {
        algum_trancado = true;
        continue;
      }
      Valor v(secret_item_get_secret(item));
      // Unlocked at the search but not loaded: locked in between.
      if (!v) return erro(FalhaDaCredencial{secret_item_get_locked(item) != FALSE, "o segredo nao veio"});
      gsize tamanho = 0;
      const gchar* dados = secret_value_get(v.get(), &tamanho);
      return std::optional<std::string>(std::string(dados, tamanho));
    }
    // An entry behind a lock is not "no entry": the store cannot be read now.
    if (algum_trancado) return erro(FalhaDaCredencial{true, kTrancado});
    return std::optional<std::string>();
  }

  Feito<FalhaDaCredencial> gravar(std::string_view servico, std::string_view usuario,
                                  std::string_view segredo) override {
    auto s = abrir();
    if (!s) return erro(std::move(s).erro());
    GError* e = nullptr;
    Objeto<SecretCollection> colecao(
        secret_collection_for_alias_sync(s->get(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &e));
    ErroG guarda(e);
    if (e) return erro(falha(e, indisponivel(e)));
    // Making a default collection would ask the user for a new password.
    if (!colecao) return erro(FalhaDaCredencial{true, "o chaveiro nao tem colecao padrao"});
    if (secret_collection_get_locked(colecao.get())) return erro(FalhaDaCredencial{true, kTrancado});
    Valor v(secret_value_new(segredo.data(), static_cast<gssize>(segredo.size()), "text/plain"));
    const std::string rotulo = std::string(servico) + " " + std::string(usuario);
    // Locked after the check above: the service refuses with IsLocked, no prompt.
    Objeto<SecretItem> item(secret_item_create_sync(colecao.get(), esquema(), atributos(servico, usuario).get(),
                                                    rotulo.c_str(), v.get(), SECRET_ITEM_CREATE_REPLACE, nullptr, &e));
    guarda.reset(e);
    if (!item) return erro(falha(e, indisponivel(e)));
    return feito;
  }

  Feito<FalhaDaCredencial> apagar(std::string_view servico, std::string_view usuario) override {
    auto s = abrir();
    if (!s) return erro(std::move(s).erro());
    auto achados = buscar(s->get(), servico, usuario, SECRET_SEARCH_NONE);
    if (!achados) return erro(std::move(achados).erro());
    bool algum_trancado = false;
    for (GList* l = achados->get(); l; l = l->next) {
      auto* item = static_cast<SecretItem*>(l->data);
      // An entry left behind a lock comes back once the keyring is unlocked:
      // that is a failed delete, not a store with nothing in it.
      if (secret_item_get_locked(item)) {
        algum_trancado = true;
        continue;
      }
      GError* e = nullptr;
      const bool apagado = secret_item_delete_sync(item, nullptr, &e);
      ErroG guarda(e);
      if (apagado) continue;
      if (g_error_matches(e, SECRET_ERROR, SECRET_ERROR_IS_LOCKED)) {
        algum_trancado = true;  // locked after the search
        continue;
      }
      return erro(falha(e, indisponivel(e)));
    }
    if (algum_trancado) return erro(FalhaDaCredencial{false, kTrancado});
    return feito;
  }

 private:
  // libsecret keeps one shared connection per process and hands it out again.
  static Resultado<Objeto<SecretService>, FalhaDaCredencial> abrir() {
    GError* e = nullptr;
    SecretService* s = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &e);
    ErroG guarda(e);
    if (!s) return erro(falha(e, true));
    return Objeto<SecretService>(s);
  }

  // Every matching item in every collection, locked ones included; never
  // unlocks (no SECRET_SEARCH_UNLOCK).
  static Resultado<Itens, FalhaDaCredencial> buscar(SecretService* s, std::string_view servico,
                                                    std::string_view usuario, SecretSearchFlags extra) {
    GError* e = nullptr;
    Itens achados(secret_service_search_sync(s, esquema(), atributos(servico, usuario).get(),
                                             static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | extra), nullptr, &e));
    ErroG guarda(e);
    if (e) return erro(falha(e, indisponivel(e)));
    return achados;
  }
};

}  // namespace

std::shared_ptr<Credenciais> credenciais_do_sistema() { return std::make_shared<CredenciaisSecretService>(); }

}  // namespace orvan

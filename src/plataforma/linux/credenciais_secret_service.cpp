// The credential store on Linux: the desktop's Secret Service (GNOME Keyring,
// KWallet...) through libsecret's synchronous calls. Each call runs its own
// private main loop, so it is safe on any worker thread.
#include <libsecret/secret.h>

#include <memory>

#include "plataforma/credenciais.hpp"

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

struct LiberaServico {
  void operator()(SecretService* s) const { g_object_unref(s); }
};
using Servico = std::unique_ptr<SecretService, LiberaServico>;

struct LiberaValor {
  void operator()(SecretValue* v) const { secret_value_unref(v); }
};
using Valor = std::unique_ptr<SecretValue, LiberaValor>;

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
    GError* e = nullptr;
    Valor v(secret_service_lookup_sync(s->get(), esquema(), atributos(servico, usuario).get(), nullptr, &e));
    ErroG guarda(e);
    if (e) return erro(falha(e, indisponivel(e)));
    if (!v) return std::optional<std::string>();
    gsize tamanho = 0;
    const gchar* dados = secret_value_get(v.get(), &tamanho);
    return std::optional<std::string>(std::string(dados, tamanho));
  }

  Feito<FalhaDaCredencial> gravar(std::string_view servico, std::string_view usuario,
                                  std::string_view segredo) override {
    auto s = abrir();
    if (!s) return erro(std::move(s).erro());
    Valor v(secret_value_new(segredo.data(), static_cast<gssize>(segredo.size()), "text/plain"));
    const std::string rotulo = std::string(servico) + " " + std::string(usuario);
    GError* e = nullptr;
    const gboolean ok = secret_service_store_sync(s->get(), esquema(), atributos(servico, usuario).get(),
                                                  SECRET_COLLECTION_DEFAULT, rotulo.c_str(), v.get(), nullptr, &e);
    ErroG guarda(e);
    if (!ok) return erro(falha(e, indisponivel(e)));
    return feito;
  }

  Feito<FalhaDaCredencial> apagar(std::string_view servico, std::string_view usuario) override {
    auto s = abrir();
    if (!s) return erro(std::move(s).erro());
    GError* e = nullptr;
    // False without an error means nothing matched: already gone.
    secret_service_clear_sync(s->get(), esquema(), atributos(servico, usuario).get(), nullptr, &e);
    ErroG guarda(e);
    if (e) return erro(falha(e, indisponivel(e)));
    return feito;
  }

 private:
  // libsecret keeps one shared connection per process and hands it out again.
  static Resultado<Servico, FalhaDaCredencial> abrir() {
    GError* e = nullptr;
    SecretService* s = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &e);
    ErroG guarda(e);
    if (!s) return erro(falha(e, true));
    return Servico(s);
  }
};

}  // namespace

std::shared_ptr<Credenciais> credenciais_do_sistema() { return std::make_shared<CredenciaisSecretService>(); }

}  // namespace orvan

// The credential store on Windows: Credential Manager, one generic
// credential per (service, user), named "service/user", the secret kept as
// its UTF-8 bytes. Each call is one system call, safe from any thread.
#include "plataforma/credenciais.hpp"

#include <windows.h>
// windows.h first
#include <wincred.h>

#include "plataforma/windows/texto_largo.hpp"

namespace orvan {

namespace {

std::wstring alvo(std::string_view servico, std::string_view usuario) {
  return plataforma::para_utf16(std::string(servico) + "/" + std::string(usuario));
}

// No logon session (a service account, a profile not loaded) means the store
// itself is out of reach; anything else is the operation's own error.
FalhaDaCredencial falha(const char* onde) {
  const DWORD e = ::GetLastError();
  return {e == ERROR_NO_SUCH_LOGON_SESSION, std::string(onde) + ": " + plataforma::texto_do_erro_windows(e)};
}

class CredenciaisDoWindows final : public Credenciais {
 public:
  Resultado<std::optional<std::string>, FalhaDaCredencial> ler(std::string_view servico,
                                                               std::string_view usuario) override {
    PCREDENTIALW c = nullptr;
    if (!::CredReadW(alvo(servico, usuario).c_str(), CRED_TYPE_GENERIC, 0, &c)) {
      if (::GetLastError() == ERROR_NOT_FOUND) return std::optional<std::string>();
      return erro(falha("CredReadW"));
    }
    std::string segredo(reinterpret_cast<const char*>(c->CredentialBlob), c->CredentialBlobSize);
    ::CredFree(c);
    return std::optional<std::string>(std::move(segredo));
  }

  Feito<FalhaDaCredencial> gravar(std::string_view servico, std::string_view usuario,
                                  std::string_view segredo) override {
    // Credential Manager refuses larger blobs with a bare "invalid parameter".
    if (segredo.size() > CRED_MAX_CREDENTIAL_BLOB_SIZE)
      return erro(FalhaDaCredencial{false, "segredo maior que " + std::to_string(CRED_MAX_CREDENTIAL_BLOB_SIZE) +
                                               " bytes, o limite do Credential Manager"});
    std::wstring nome = alvo(servico, usuario);
    std::wstring quem = plataforma::para_utf16(usuario);
    CREDENTIALW c{};
    c.Type = CRED_TYPE_GENERIC;
    c.TargetName = nome.data();
    c.UserName = quem.data();
    c.CredentialBlobSize = static_cast<DWORD>(segredo.size());
    c.CredentialBlob = reinterpret_cast<LPBYTE>(const_cast<char*>(segredo.data()));
    c.Persist = CRED_PERSIST_LOCAL_MACHINE;
    if (!::CredWriteW(&c, 0)) return erro(falha("CredWriteW"));
    return feito;
  }

  Feito<FalhaDaCredencial> apagar(std::string_view servico, std::string_view usuario) override {
    if (!::CredDeleteW(alvo(servico, usuario).c_str(), CRED_TYPE_GENERIC, 0) && ::GetLastError() != ERROR_NOT_FOUND)
      return erro(falha("CredDeleteW"));
    return feito;
  }
};

}  // namespace

std::shared_ptr<Credenciais> credenciais_do_sistema() { return std::make_shared<CredenciaisDoWindows>(); }

}  // namespace orvan

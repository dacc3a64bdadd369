#pragma once
// The user's Internet Settings (the system's proxy) in this Windows user's
// registry, set for a test and put back as they were when it ends.
#include <windows.h>

#include <optional>
#include <string>

namespace orvan::teste {

// One registry value, as it was before the test; it comes back at the end.
class ValorGuardado {
 public:
  ValorGuardado(const std::wstring& chave, std::wstring nome) : nome_(std::move(nome)) {
    ::RegCreateKeyExW(HKEY_CURRENT_USER, chave.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &chave_, nullptr);
    DWORD tamanho = 0;
    if (::RegQueryValueExW(chave_, nome_.c_str(), nullptr, &tipo_, nullptr, &tamanho) == ERROR_SUCCESS) {
      antes_.emplace(tamanho, '\0');
      ::RegQueryValueExW(chave_, nome_.c_str(), nullptr, &tipo_, reinterpret_cast<BYTE*>(antes_->data()), &tamanho);
    }
  }
  ~ValorGuardado() {
    if (antes_)
      por(tipo_, *antes_);
    else
      ::RegDeleteValueW(chave_, nome_.c_str());
    ::RegCloseKey(chave_);
  }
  ValorGuardado(const ValorGuardado&) = delete;
  ValorGuardado& operator=(const ValorGuardado&) = delete;
  void por(DWORD tipo, const std::string& bytes) {
    ::RegSetValueExW(chave_, nome_.c_str(), 0, tipo, reinterpret_cast<const BYTE*>(bytes.data()),
                     static_cast<DWORD>(bytes.size()));
  }

 private:
  HKEY chave_ = nullptr;
  std::wstring nome_;
  DWORD tipo_ = 0;
  std::optional<std::string> antes_;
};

inline std::string bytes_de(const std::wstring& texto) {
  return std::string(reinterpret_cast<const char*>(texto.c_str()), (texto.size() + 1) * sizeof(wchar_t));
}
inline std::string bytes_de(DWORD n) { return std::string(reinterpret_cast<const char*>(&n), sizeof n); }

// The user's Internet Settings as the system's settings page writes them:
// the binary record under Connections that the system reads, and the older
// plain values beside it. Put back as they were when the test ends.
class ConfiguracaoDaInternet {
 public:
  void por(bool ligado, const std::string& servidor, const std::string& excecoes) {
    // Version 0x46, a change counter, flags (1: direct, 2: through the proxy),
    // then each text by its length; no automatic configuration.
    std::string registro = bytes_de(0x46) + bytes_de(1) + bytes_de(ligado ? 3 : 1);
    for (const auto& t : {servidor, excecoes, std::string()}) registro += bytes_de(static_cast<DWORD>(t.size())) + t;
    registro += std::string(32, '\0');
    conexoes_.por(REG_BINARY, registro);
    habilitado_.por(REG_DWORD, bytes_de(ligado ? 1 : 0));
    servidor_.por(REG_SZ, bytes_de(std::wstring(servidor.begin(), servidor.end())));
    excecoes_.por(REG_SZ, bytes_de(std::wstring(excecoes.begin(), excecoes.end())));
  }

 private:
  static constexpr const wchar_t* kChave = L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
  ValorGuardado conexoes_{std::wstring(kChave) + L"\\Connections", L"DefaultConnectionSettings"};
  ValorGuardado habilitado_{kChave, L"ProxyEnable"};
  ValorGuardado servidor_{kChave, L"ProxyServer"};
  ValorGuardado excecoes_{kChave, L"ProxyOverride"};
};

}  // namespace orvan::teste

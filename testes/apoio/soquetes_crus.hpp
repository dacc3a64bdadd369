#pragma once
// Two small loopback servers over plain sockets, for what cpp-httplib cannot
// do: a server that writes a reply byte for byte (chunked trailers, for
// instance), and an HTTP proxy that answers CONNECT and relays the tunnel.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace orvan::teste {

// A listening socket on 127.0.0.1 with a thread per accepted connection.
class Escuta {
 public:
  Escuta();
  virtual ~Escuta();
  Escuta(const Escuta&) = delete;
  Escuta& operator=(const Escuta&) = delete;

  uint16_t porta() const { return porta_; }

 protected:
  // Runs on its own thread; the descriptor is closed after it returns.
  virtual void atender(int conexao) = 0;
  // Starts accepting; called by the derived class once it is built.
  void comecar();
  // Stops accepting and waits for the connections' threads (they look at
  // parando() between waits); derived classes call it first in their destructor.
  void parar();
  bool parando() const { return parando_; }

 private:
  int ouvinte_ = -1;
  uint16_t porta_ = 0;
  std::atomic<bool> parando_{false};
  std::thread aceitador_;
  std::mutex trava_;
  std::vector<std::thread> fios_;
};

// Reads one request (head and Content-Length body), writes `resposta` as
// given and closes the connection.
class ServidorCru : public Escuta {
 public:
  explicit ServidorCru(std::string resposta);
  ~ServidorCru() override;
  std::string origem() const;                // "http://127.0.0.1:<porta>"
  std::vector<std::string> pedidos() const;  // each request's head and body

 protected:
  void atender(int conexao) override;

 private:
  std::string resposta_;
  mutable std::mutex trava_;
  std::vector<std::string> pedidos_;
};

// Answers "CONNECT 127.0.0.1:<port> HTTP/1.1" with "HTTP/1.1 200 Connection
// established" and relays bytes both ways; any other target or method gets
// 403 and counts in recusados().
class ProxyConnect : public Escuta {
 public:
  ProxyConnect();
  ~ProxyConnect() override;
  std::string endereco() const;  // "http://127.0.0.1:<porta>"
  int tuneis() const { return tuneis_; }
  int recusados() const { return recusados_; }

 protected:
  void atender(int conexao) override;

 private:
  std::atomic<int> tuneis_{0};
  std::atomic<int> recusados_{0};
};

// libcurl's proxy for plain http (http_proxy) set to `endereco` for the
// object's life, with no exception list; the earlier values come back after.
class ProxyNoAmbiente {
 public:
  explicit ProxyNoAmbiente(const std::string& endereco);
  ~ProxyNoAmbiente();
  ProxyNoAmbiente(const ProxyNoAmbiente&) = delete;
  ProxyNoAmbiente& operator=(const ProxyNoAmbiente&) = delete;

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> antes_;
};

// Writes all of `dados`; false when the peer went away.
bool escrever_tudo(int fd, std::string_view dados);

}  // namespace orvan::teste

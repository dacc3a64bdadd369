#pragma once
// The Internet Settings' proxy texts in libcurl's terms.
#include <string_view>

#include "plataforma/proxy.hpp"

namespace orvan::plataforma {

// `servidores`: "host:port" for every scheme, or "scheme=host:port" pairs
// split by ";" or white space (http, https, socks; others ignored).
// `excecoes`: the bypass list, split by ";", "," or white space: host names,
// "*.domain", address prefixes such as "10.*", and "<local>" (loopback here).
ProxyDoSistema converter_proxy(std::string_view servidores, std::string_view excecoes);

}  // namespace orvan::plataforma

#pragma once
// The demo portal's public content: three news posts in each locale, their
// pictures, and a server state that changes as time passes.
namespace httplib {
class Server;
}

namespace orvan::demo {

void montar_conteudo(httplib::Server& servidor);

}  // namespace orvan::demo

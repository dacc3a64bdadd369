/*
 * Writes a portal failure as a JSON object with every member present, including those that are
 * zero or false.
 */
#include "portal/falha_do_portal.hpp"

namespace orvan {

Json para_json(const FalhaDoPortal& f) {
  Json j = Json::object();
  j["status"] = f.status;
  j["segundos"] = f.segundos;
  j["configuracao"] = f.configuracao;
  j["navegador"] = f.navegador;
  j["cofre"] = f.cofre;
  j["local"] = f.local;
  j["contrato"] = f.contrato;
  j["pendente"] = f.pendente;
  return j;
}

}  // namespace orvan

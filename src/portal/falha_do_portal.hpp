#pragma once
// The one error object of the portal commands, of play and of the portal
// pages: the page picks its own sentence from these members.
#include <cstdint>

#include "base/json.hpp"

namespace orvan {

struct FalhaDoPortal {
  uint16_t status = 0;    // the portal's HTTP status, 0 without a reply
  uint32_t segundos = 0;  // wait asked for by the portal's message
  bool configuracao = false;
  bool navegador = false;
  bool cofre = false;
  bool local = false;
  bool contrato = false;
  bool pendente = false;

  static FalhaDoPortal de_configuracao() { return {.configuracao = true}; }
  static FalhaDoPortal de_navegador() { return {.navegador = true}; }
  static FalhaDoPortal do_cofre() { return {.cofre = true}; }
  static FalhaDoPortal de_local() { return {.local = true}; }
  static FalhaDoPortal de_contrato() { return {.contrato = true}; }
  static FalhaDoPortal com_status(uint16_t s) { return {.status = s}; }

  bool operator==(const FalhaDoPortal&) const = default;
};

// All eight members, in declared order.
Json para_json(const FalhaDoPortal& f);

}  // namespace orvan

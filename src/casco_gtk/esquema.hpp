#pragma once
// The orvan:// scheme: the application's own origin, served from the page
// assets compiled in. Nothing else is reachable from the page.
#include <span>
#include <string>

#include "casco_gtk/recursos.hpp"

typedef struct _WebKitWebContext WebKitWebContext;

namespace orvan::casco_gtk {

inline constexpr const char* kEsquema = "orvan";
inline constexpr const char* kOrigem = "orvan://app";

// Whether `uri` is a page of the application's origin.
bool da_origem(const char* uri);

// Serves `recursos` (which must outlive the context) on the scheme, each
// answer with `politica`, and marks the scheme secure and CORS-enabled.
void registrar_esquema(WebKitWebContext* contexto, std::span<const Recurso> recursos, std::string politica);

}  // namespace orvan::casco_gtk

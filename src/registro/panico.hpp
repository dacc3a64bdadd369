#pragma once
// The fatal-error hook: an uncaught exception, std::terminate or a fatal
// signal leaves one "[panico]" line, then the default behaviour ends the
// process.
#include <chrono>
#include <source_location>
#include <string_view>

namespace orvan {

void instalar_gancho_de_panico();

// Ends the process as a panic with a message and the caller's location.
[[noreturn]] void panico(std::string_view mensagem, std::source_location onde = std::source_location::current());

// How long the hook may wait for the log's mutex.
inline constexpr std::chrono::milliseconds kEsperaDoPanico{250};

}  // namespace orvan

#pragma once
// The packaged launcher, installed where its player cannot write (/usr/bin),
// could neither install the game beside itself nor update itself there. It
// is only the way to the player's own copy, in the player's data folder,
// which keeps the game beside it and updates itself in place.
#include <filesystem>
#include <optional>

namespace orvan {

// <local data folder>/com.orvan.launcher/jogo/orvan-launcher; absent when the
// player has no absolute data folder (XDG_DATA_HOME, or HOME's .local/share).
std::optional<std::filesystem::path> caminho_da_copia_do_jogador();

// First thing in main, before the log and any thread. When this launcher's
// folder is not the player's to write, makes the player's copy if it is
// missing and runs it in this process's place, with the same arguments and
// environment (it does not return then). Any failure is one line on standard
// error, and this launcher goes on where it is, as it would without a copy.
// Answers the copy's folder when this process is the player's copy, which
// never starts another (its folder is writable, and it is the target).
std::optional<std::filesystem::path> usar_a_copia_do_jogador(char** argv);

}  // namespace orvan

#pragma once
// Ed25519 over the manifest's exact bytes.
#include <string>
#include <string_view>

namespace orvan::atualizacao {

// True when `texto_da_assinatura` (manifest.sig as received: UTF-8, white
// space around it ignored, standard padded Base64 of 64 bytes) is a valid
// signature of `mensagem` under `chave_hex` (32 bytes as 64 hex characters).
// Any defect of the key, the text or the signature answers false.
bool assinatura_confere(std::string_view chave_hex, std::string_view texto_da_assinatura, std::string_view mensagem);

// Trims Unicode white space from both ends of a UTF-8 text; false when the
// text is not valid UTF-8.
bool aparar_espacos_unicode(std::string_view texto, std::string_view& aparado);

}  // namespace orvan::atualizacao

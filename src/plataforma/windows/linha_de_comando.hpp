#pragma once
// One Windows command line from an argument vector, quoted so that the C
// runtime's and CommandLineToArgvW's rules give back exactly that vector.
#include <string>
#include <vector>

namespace orvan::plataforma {

std::wstring linha_de_comando(const std::vector<std::string>& argv);

}  // namespace orvan::plataforma

#pragma once

#include <string>

// The folder that holds `chemin`: "." for a bare name.
[[nodiscard]] inline std::string dossierDe(const std::string& chemin) {
    const auto barre = chemin.rfind('/');
    return barre == std::string::npos ? "." : chemin.substr(0, barre);
}

#include "app/interface/chargeur_moteur.hpp"

#include <dlfcn.h>
#include <unistd.h>

#include <array>
#include <climits>

namespace {

constexpr const char* NOM_MODULE = "boutique-postgresql.so";

// The folder of the running program, with its final slash; empty when it cannot be known.
std::string dossierDuProgramme() {
    std::array<char, PATH_MAX> chemin{};
    const ssize_t longueur = ::readlink("/proc/self/exe", chemin.data(), chemin.size() - 1);
    if (longueur <= 0) return {};
    const std::string programme(chemin.data(), static_cast<std::size_t>(longueur));
    return programme.substr(0, programme.rfind('/') + 1);
}

}  // namespace

MoteurBase chargerMoteurBase() {
    const std::string dossier = dossierDuProgramme();
    const std::string introuvable = "le module " + std::string(NOM_MODULE) + " est introuvable";
    // Never a path relative to the working folder, where the shop's data lies.
    if (dossier.empty()) return {nullptr, introuvable};
    for (const std::string& chemin :
         {dossier + NOM_MODULE, dossier + "../" BOUTIQUE_DOSSIER_MODULE "/" + NOM_MODULE}) {
        if (::access(chemin.c_str(), F_OK) != 0) continue;
        // Kept open until the program ends: the engine's code runs until then.
        void* module = ::dlopen(chemin.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr) return {nullptr, ::dlerror()};
        void* entree = ::dlsym(module, "boutique_executer_sur_base");
        if (entree == nullptr) return {nullptr, ::dlerror()};
        return {reinterpret_cast<ExecuterSurBase*>(entree), {}};
    }
    return {nullptr, introuvable};
}

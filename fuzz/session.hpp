#pragma once

// What the two session targets share: a data folder in memory, filled afresh before every
// input, and the check that each file a session saved loads back whole and saves the same.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "app/core_logic/responsable.hpp"
#include "app/plateforme/octets.hpp"
#include "app/plateforme/terminal.hpp"
#include "app/stockage/chemins.hpp"
#include "app/stockage/formats.hpp"
#include "app/vente.hpp"
#include "verifier.hpp"

namespace session_fuzz {

// The record of the sessions' sales is written too, under this till's name.
inline Caisse caisseDeTest() {
    return {"fuzz", "f1", nullptr};
}

// The working folder of the whole run, in memory where the machine offers it; removed at exit.
class DossierFuzz {
  public:
    DossierFuzz() {
        const char* base = std::filesystem::exists("/dev/shm") ? "/dev/shm" : "/tmp";
        chemin_ = std::string(base) + "/boutique-fuzz-XXXXXX";
        VERIFIER(mkdtemp(chemin_.data()) != nullptr);
        VERIFIER(chdir(chemin_.c_str()) == 0);
    }
    ~DossierFuzz() {
        std::error_code ignore;
        std::filesystem::remove_all(chemin_, ignore);
    }
    DossierFuzz(const DossierFuzz&) = delete;
    DossierFuzz& operator=(const DossierFuzz&) = delete;

  private:
    std::string chemin_;
};

inline void ecrire(const char* chemin, const std::string& contenu) {
    std::ofstream fichier(chemin, std::ios::binary | std::ios::trunc);
    fichier << contenu;
}

inline std::string lire(const char* chemin) {
    std::ifstream fichier(chemin, std::ios::binary);
    std::ostringstream contenu;
    contenu << fichier.rdbuf();
    return contenu.str();
}

inline void remettreDonnees() {
    static const DossierFuzz dossier;
    std::filesystem::remove_all("donnee");
    std::filesystem::create_directory("donnee");
    ecrire(
        "donnee/articles.txt",
        "\t 1\t  2.50\t 3.00\t 12.50\n\t 2\t  1.20\t 0.80\t 4.99\n\t 3\t  8.00\t 20.00\t 15.00\n");
    ecrire("donnee/client.txt", "1 12.50 0\n2 0.00 0\n3 40.00 1\n");
    ecrire("donnee/promotion.txt", "3\t25\n");
    ecrire("donnee/mdp.txt", "erxwltxh 3");
}

// Runs `session` on fresh data with `donnees` as its whole input; true when it quit, false
// when the input ended first.
template <typename Session>
bool jouer(const uint8_t* donnees, size_t taille, Session session) {
    remettreDonnees();
    SourceMemoire entree(std::string_view(reinterpret_cast<const char*>(donnees), taille));
    PuitsMemoire sortie;
    PuitsMemoire erreurs;
    Terminal t(entree, sortie, erreurs);
    try {
        return session(t);
    } catch (const FinDeSaisie&) {
        return false;
    }
}

// The file as saved loads whole, and saving what was loaded gives the same bytes.
template <typename Table>
void verifierFichier(const char* chemin) {
    const std::string contenu = lire(chemin);
    Table table;
    const Chargement charge = decoder(contenu, table, CAPACITE_TABLE);
    VERIFIER(charge.complet && !charge.plein);
    table.nb = charge.nb;
    VERIFIER(encoder(table) == contenu);
}

}  // namespace session_fuzz

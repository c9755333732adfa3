#include "app/interface/ligne_de_commande.hpp"

#include <getopt.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr int STATUT_ERREUR_LIGNE_DE_COMMANDE = 2;
constexpr int OPTION_VERSION = 256;  // a long option only, outside every short letter

constexpr const char* AIDE =
    "Utilisation : boutique [-C DOSSIER]\n"
    "              boutique --help | --version\n"
    "\n"
    "Caisse et gestion d'un petit magasin dont les clients emportent leurs achats\n"
    "avec leur propre véhicule : le client remplit son panier et gagne une cagnotte\n"
    "de fidélité ; le responsable, avec son mot de passe, gère les clients, les\n"
    "articles, les réductions et le mot de passe. Le programme demande d'abord\n"
    "laquelle des deux interfaces ouvrir.\n"
    "\n"
    "Les données sont les fichiers texte du dossier donnee/ du dossier de travail :\n"
    "le dossier courant, ou celui que donne -C.\n"
    "\n"
    "Options :\n"
    "  -C, --dossier=DOSSIER  travailler dans DOSSIER au lieu du dossier courant\n"
    "  -h, --help             afficher cette aide et quitter\n"
    "      --version          afficher la version et quitter\n"
    "\n"
    "État de sortie :\n"
    "  0  session terminée normalement (fin de la saisie comprise), chaque\n"
    "     enregistrement réussi\n"
    "  1  un enregistrement a échoué ou n'a pas été confirmé, une cagnotte ou un\n"
    "     changement de client n'a pas pu être enregistré, les données sont restées\n"
    "     occupées, un autre responsable est connecté, le dossier des données n'a\n"
    "     pas pu être verrouillé, ou la sortie n'a pas pu être écrite\n"
    "  2  erreur dans la ligne de commande\n"
    "\n"
    "Données d'exemple : l'installation les place dans share/boutique/exemple/, à\n"
    "côté du dossier bin/ du programme. Copiez ce dossier ailleurs, puis lancez\n"
    "« boutique -C COPIE » ; le mot de passe responsable de l'exemple est\n"
    "« boutique ».\n";

// The help and the version reach their reader whole or end with status 1, as in coreutils:
// "boutique --help > fichier" on a full disk must not look like a success.
int afficherEtQuitter(const char* texte) {
    if (std::fputs(texte, stdout) == EOF || std::fflush(stdout) == EOF) {
        std::fprintf(stderr, "boutique : erreur d'écriture : %s\n", std::strerror(errno));
        return 1;
    }
    return 0;
}

int refuser(const std::string& message) {
    std::fprintf(stderr, "boutique : %s\nEssayez « boutique --help » pour en savoir plus.\n",
                 message.c_str());
    return STATUT_ERREUR_LIGNE_DE_COMMANDE;
}

// The option as typed: a long one whole, a short one alone out of its group (-hx gives -x).
std::string optionLue(const char* element, int lettre) {
    if (std::strncmp(element, "--", 2) == 0 || lettre == 0) return element;
    return std::string("-") + static_cast<char>(lettre);
}

std::string raisonDossier(int erreur) {
    switch (erreur) {
        case ENOENT:
            return "il n'existe pas";
        case ENOTDIR:
            return "ce n'est pas un dossier";
        case EACCES:
            return "accès refusé";
        default:
            return std::strerror(erreur);
    }
}

constexpr option OPTIONS[] = {
    {"dossier", required_argument, nullptr, 'C'},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, OPTION_VERSION},
    {nullptr, 0, nullptr, 0},
};

// getopt_long refuses "--help=3" like an unknown option, but names the option it recognised
// (an abbreviation included) in optopt; an unknown one leaves 0 there.
const char* optionSansValeur(const char* element, int reconnue) {
    if (std::strncmp(element, "--", 2) != 0 || std::strchr(element, '=') == nullptr) return nullptr;
    for (const option& o : OPTIONS) {
        if (o.name != nullptr && o.has_arg == no_argument && o.val == reconnue) return o.name;
    }
    return nullptr;
}

}  // namespace

std::optional<int> lireLigneDeCommande(int argc, char* argv[]) {
    opterr = 0;  // the messages below are in French
    for (;;) {
        // '+' stops at the first argument that is not an option, so that nothing is reordered
        // and argv[element] is the argument that holds the option just read.
        const int element = optind;
        const int lue = getopt_long(argc, argv, "+:hC:", OPTIONS, nullptr);
        if (lue == -1) break;
        switch (lue) {
            case 'h':
                return afficherEtQuitter(AIDE);
            case OPTION_VERSION:
                return afficherEtQuitter("boutique " BOUTIQUE_VERSION "\n");
            case 'C':
                // Each -C is taken from the folder the previous one reached, as make -C does.
                if (chdir(optarg) != 0) {
                    const int erreur = errno;
                    std::fprintf(stderr,
                                 "boutique : impossible d'aller dans le dossier « %s » : %s\n",
                                 optarg, raisonDossier(erreur).c_str());
                    return STATUT_ERREUR_LIGNE_DE_COMMANDE;
                }
                break;
            case ':':
                return refuser("il manque le dossier après « " + optionLue(argv[element], optopt) +
                               " »");
            default:
                if (const char* nom = optionSansValeur(argv[element], optopt)) {
                    return refuser(std::string("l'option « --") + nom +
                                   " » ne prend pas de valeur");
                }
                return refuser("option inconnue « " + optionLue(argv[element], optopt) + " »");
        }
    }
    if (optind < argc) return refuser(std::string("argument inattendu « ") + argv[optind] + " »");
    return std::nullopt;
}

#include "app/interface/ligne_de_commande.hpp"

#include <getopt.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#ifdef BOUTIQUE_AVEC_POSTGRESQL
#include "app/interface/chargeur_moteur.hpp"
#endif

namespace {

constexpr int STATUT_ERREUR_LIGNE_DE_COMMANDE = 2;
// Long options only, outside every short letter.
constexpr int OPTION_VERSION = 256;
constexpr int OPTION_IMPORTER = 257;
constexpr int OPTION_EXPORTER = 258;
constexpr int OPTION_LIBERER = 259;

constexpr const char* VARIABLE_BASE = "BOUTIQUE_BASE";

constexpr const char* AIDE =
    "Utilisation : boutique [-C DOSSIER] [-B CONNINFO]\n"
    "              boutique [-B CONNINFO] (--importer | --exporter) DOSSIER\n"
    "              boutique [-B CONNINFO] --liberer (NUMÉRO | responsable)\n"
    "              boutique --help | --version\n"
    "\n"
    "Caisse et gestion d'un petit magasin dont les clients emportent leurs achats\n"
    "avec leur propre véhicule : le client remplit son panier et gagne une cagnotte\n"
    "de fidélité ; le responsable, avec son mot de passe, gère les clients, les\n"
    "articles, les réductions et le mot de passe. Le programme demande d'abord\n"
    "laquelle des deux interfaces ouvrir.\n"
    "\n"
    "Les données sont les fichiers texte du dossier donnee/ du dossier de travail :\n"
    "le dossier courant, ou celui que donne -C. Avec -B, ou la variable\n"
    "d'environnement BOUTIQUE_BASE, elles sont dans une base PostgreSQL que les\n"
    "caisses de plusieurs machines partagent, et les fichiers ne servent pas.\n"
    "CONNINFO va tel quel à libpq : « postgresql://hôte/base » ou\n"
    "« host=hôte dbname=base » ; vide, il laisse faire PGHOST, PGDATABASE,\n"
    "PGUSER, PGPASSFILE et PGSERVICE.\n"
    "\n"
    "Options :\n"
    "  -C, --dossier=DOSSIER  travailler dans DOSSIER au lieu du dossier courant\n"
    "  -B, --base=CONNINFO    travailler sur la base CONNINFO au lieu des fichiers\n"
    "                         (l'emporte sur BOUTIQUE_BASE)\n"
    "      --importer=DOSSIER copier DOSSIER/donnee/ dans la base, qui doit être\n"
    "                         vide, puis quitter\n"
    "      --exporter=DOSSIER écrire les données de la base dans DOSSIER/donnee/,\n"
    "                         créés au besoin, puis quitter\n"
    "      --liberer=NUMÉRO   rendre le client NUMÉRO, ou avec « responsable » la\n"
    "                         place du responsable, que garde une caisse qui ne\n"
    "                         reviendra pas ; demande le mot de passe responsable\n"
    "  -h, --help             afficher cette aide et quitter\n"
    "      --version          afficher la version et quitter\n"
    "\n"
    "État de sortie :\n"
    "  0  session terminée normalement (fin de la saisie comprise), chaque\n"
    "     enregistrement réussi ; import ou export fait\n"
    "  1  un enregistrement a échoué ou n'a pas été confirmé, une cagnotte ou un\n"
    "     changement de client n'a pas pu être enregistré, les données sont restées\n"
    "     occupées, un autre responsable est connecté, le dossier des données n'a\n"
    "     pas pu être verrouillé, la base n'a pas pu être jointe, l'import,\n"
    "     l'export ou la libération n'a pas été fait, ou la sortie n'a pas pu être\n"
    "     écrite\n"
    "  2  erreur dans la ligne de commande, ou base demandée à une version\n"
    "     construite sans PostgreSQL\n"
    "\n"
    "Données d'exemple : l'installation les place dans share/boutique/exemple/, à\n"
    "côté du dossier bin/ du programme. Copiez ce dossier ailleurs, puis lancez\n"
    "« boutique -C COPIE » ; le mot de passe responsable de l'exemple est\n"
    "« boutique ».\n";

int refuser(Terminal& t, const std::string& message) {
    t.signaler("boutique : " + message + "\nEssayez « boutique --help » pour en savoir plus.\n");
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
    {"base", required_argument, nullptr, 'B'},
    {"importer", required_argument, nullptr, OPTION_IMPORTER},
    {"exporter", required_argument, nullptr, OPTION_EXPORTER},
    {"liberer", required_argument, nullptr, OPTION_LIBERER},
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

// What an option's value is, in the message that says it is missing.
const char* valeurAttendue(int option) {
    if (option == OPTION_LIBERER) return "le numéro du client ou « responsable »";
    return option == 'B' ? "la base" : "le dossier";
}

// The option that asks for an action other than a session.
const char* optionDe(LigneDeCommande::Action action) {
    switch (action) {
        case LigneDeCommande::Action::importer:
            return "--importer";
        case LigneDeCommande::Action::exporter:
            return "--exporter";
        case LigneDeCommande::Action::liberer:
            return "--liberer";
        case LigneDeCommande::Action::session:
            break;
    }
    return "";
}

// The folder of an import or an export becomes the working folder; an export makes it, and its
// donnee/, when they are missing. The exit status when it cannot.
std::optional<int> allerAuDossierDeCopie(Terminal& t, Disque& disque,
                                         const LigneDeCommande& ligne) {
    const bool creer = ligne.action == LigneDeCommande::Action::exporter;
    const auto echec = [&](const char* action, const std::string& dossier, std::string raison) {
        t.signaler(std::string("boutique : impossible ") + action + " le dossier « " + dossier +
                   " » : " + raison + "\n");
        return STATUT_ERREUR_LIGNE_DE_COMMANDE;
    };
    const auto faire = [&](const std::string& dossier) {
        if (!creer) return true;
        const int erreur = disque.creerDossier(dossier);
        if (erreur == 0 || erreur == EEXIST) return true;
        echec("de créer", dossier,
              erreur == ENOENT ? "le dossier qui doit le contenir n'existe pas"
                               : raisonDossier(erreur));
        return false;
    };
    if (!faire(ligne.dossier)) return STATUT_ERREUR_LIGNE_DE_COMMANDE;
    if (const int erreur = disque.allerDans(ligne.dossier)) {
        return echec("d'aller dans", ligne.dossier, raisonDossier(erreur));
    }
    if (!faire("donnee")) return STATUT_ERREUR_LIGNE_DE_COMMANDE;
    return std::nullopt;
}

// A client's number as the kiosk takes it: a whole 32-bit number, sign allowed.
std::optional<int32_t> numeroDeClient(const char* texte) {
    errno = 0;
    char* fin = nullptr;
    const long long valeur = std::strtoll(texte, &fin, 10);
    if (fin == texte || *fin != '\0' || errno != 0 || valeur < INT32_MIN || valeur > INT32_MAX) {
        return std::nullopt;
    }
    return static_cast<int32_t>(valeur);
}

LigneDeCommande arret(int statut) {
    LigneDeCommande ligne;
    ligne.statut = statut;
    return ligne;
}

}  // namespace

LigneDeCommande lireLigneDeCommande(int argc, char* argv[], Terminal& t, Disque& disque) {
    LigneDeCommande ligne;
    // One action a run; the message names the two in the order of the help.
    const auto action = [&](LigneDeCommande::Action voulue) -> std::optional<int> {
        if (ligne.action != LigneDeCommande::Action::session && ligne.action != voulue) {
            const auto [premiere, seconde] = std::minmax(ligne.action, voulue);
            return refuser(t, std::string("les options « ") + optionDe(premiere) + " » et « " +
                                  optionDe(seconde) + " » ne vont pas ensemble");
        }
        ligne.action = voulue;
        return std::nullopt;
    };
    opterr = 0;  // the messages below are in French
    for (;;) {
        // '+' stops at the first argument that is not an option, so that nothing is reordered
        // and argv[element] is the argument that holds the option just read.
        const int element = optind;
        const int lue = getopt_long(argc, argv, "+:hC:B:", OPTIONS, nullptr);
        if (lue == -1) break;
        switch (lue) {
            case 'h':
                t.ecrire(AIDE);
                return arret(0);
            case OPTION_VERSION:
                t.ecrire("boutique " BOUTIQUE_VERSION "\n");
                return arret(0);
            case 'C':
                // Each -C is taken from the folder the previous one reached, as make -C does.
                if (const int erreur = disque.allerDans(optarg)) {
                    t.signaler(std::string("boutique : impossible d'aller dans le dossier « ") +
                               optarg + " » : " + raisonDossier(erreur) + "\n");
                    return arret(STATUT_ERREUR_LIGNE_DE_COMMANDE);
                }
                break;
            case 'B':
                ligne.base = optarg;
                break;
            case OPTION_IMPORTER:
            case OPTION_EXPORTER:
                if (const std::optional<int> statut =
                        action(lue == OPTION_IMPORTER ? LigneDeCommande::Action::importer
                                                      : LigneDeCommande::Action::exporter)) {
                    return arret(*statut);
                }
                ligne.dossier = optarg;
                break;
            case OPTION_LIBERER:
                if (const std::optional<int> statut = action(LigneDeCommande::Action::liberer)) {
                    return arret(*statut);
                }
                if (std::strcmp(optarg, "responsable") == 0) {
                    ligne.client.reset();
                } else if (const std::optional<int32_t> numero = numeroDeClient(optarg)) {
                    ligne.client = numero;
                } else {
                    return arret(refuser(t, std::string("« --liberer » rend un numéro de client "
                                                        "ou « responsable », pas « ") +
                                                optarg + " »"));
                }
                break;
            case ':':
                return arret(refuser(t, std::string("il manque ") + valeurAttendue(optopt) +
                                            " après « " + optionLue(argv[element], optopt) + " »"));
            default:
                if (const char* nom = optionSansValeur(argv[element], optopt)) {
                    return arret(refuser(
                        t, std::string("l'option « --") + nom + " » ne prend pas de valeur"));
                }
                return arret(
                    refuser(t, "option inconnue « " + optionLue(argv[element], optopt) + " »"));
        }
    }
    if (optind < argc) {
        return arret(refuser(t, std::string("argument inattendu « ") + argv[optind] + " »"));
    }
    // Set, even empty, the variable chooses the base: empty is libpq's own variables.
    if (const char* variable = std::getenv(VARIABLE_BASE); variable != nullptr && !ligne.base) {
        ligne.base = variable;
    }
    if (ligne.action != LigneDeCommande::Action::session && !ligne.base) {
        return arret(refuser(t, std::string("« ") + optionDe(ligne.action) +
                                    " » demande une base : -B CONNINFO ou BOUTIQUE_BASE"));
    }
#ifdef BOUTIQUE_AVEC_POSTGRESQL
    if (ligne.base) {
        if (const MoteurBase moteur = chargerMoteurBase(); moteur.executer == nullptr) {
            std::fprintf(stderr, "boutique : le moteur PostgreSQL n'est pas disponible : %s\n",
                         moteur.raison.c_str());
            return arret(STATUT_ERREUR_LIGNE_DE_COMMANDE);
        }
    }
#else
    if (ligne.base) {
        t.signaler("boutique : cette version a été construite sans PostgreSQL\n");
        return arret(STATUT_ERREUR_LIGNE_DE_COMMANDE);
    }
#endif
    if (ligne.action == LigneDeCommande::Action::importer ||
        ligne.action == LigneDeCommande::Action::exporter) {
        if (const std::optional<int> statut = allerAuDossierDeCopie(t, disque, ligne)) {
            return arret(*statut);
        }
    }
    return ligne;
}

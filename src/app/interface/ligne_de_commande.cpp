/*
 * Turns the arguments and two environment variables into a LigneDeCommande, or into an exit status
 * when the program must stop before any dialogue. lireLigneDeCommande takes the options one by one
 * from getopt_long and checks their values as they come, then applies the environment, the rules
 * between options and the default till name. An option wins over its variable, and conflit keeps a
 * line to one action other than a session. Each -C changes the working folder at once, while the
 * folder of a copy is made and entered last, once the other checks have passed.
 */
#include "app/interface/ligne_de_commande.hpp"

#include <getopt.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/core_logic/chiffres_ventes.hpp"
#include "app/plateforme/machine.hpp"
#ifdef BOUTIQUE_AVEC_POSTGRESQL
#include "app/interface/chargeur_moteur.hpp"
#endif

namespace {

constexpr int STATUT_ERREUR_LIGNE_DE_COMMANDE = 2;
// Long options only, outside every short letter.
constexpr int OPTION_VERSION = 256;
// These codes must stay distinct from one another and from the short letters: the switch on
// getopt_long's result, optionSansValeur and valeurAttendue tell options apart by them alone.
constexpr int OPTION_IMPORTER = 257;
constexpr int OPTION_EXPORTER = 258;
constexpr int OPTION_CAISSE = 259;
constexpr int OPTION_VENTES = 260;
constexpr int OPTION_CAGNOTTE = 261;
constexpr int OPTION_FORMAT = 262;
constexpr int OPTION_LIBERER = 263;

constexpr const char* VARIABLE_BASE = "BOUTIQUE_BASE";
constexpr const char* VARIABLE_CAISSE = "BOUTIQUE_CAISSE";
// Counted in bytes, so an accented letter in UTF-8 uses two or more. The refusal message in
// lireLigneDeCommande spells out 64 and must change with this value.
constexpr std::size_t LONGUEUR_MAX_CAISSE = 64;

constexpr const char* AIDE =
    "Utilisation : boutique [-C DOSSIER] [-B CONNINFO] [--caisse NOM]\n"
    "              boutique [-B CONNINFO] (--importer | --exporter) DOSSIER\n"
    "              boutique [-C DOSSIER] [-B CONNINFO] --ventes [JOUR[..JOUR]] [--format=csv]\n"
    "              boutique [-C DOSSIER] [-B CONNINFO] --cagnotte N [--format=csv]\n"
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
    "      --caisse=NOM       le nom de la caisse dans le registre des ventes (un mot) ;\n"
    "                         sinon BOUTIQUE_CAISSE, sinon le nom de la machine\n"
    "      --ventes [JOUR[..JOUR]]\n"
    "                         après le mot de passe responsable, les chiffres des\n"
    "                         ventes de ces jours (AAAA-MM-JJ, aujourd'hui par défaut),\n"
    "                         par jour et par caisse, puis les articles vendus\n"
    "      --cagnotte=N       après le mot de passe responsable, l'historique de la\n"
    "                         cagnotte du client N\n"
    "      --format=csv       les chiffres en CSV pour un tableur (« ; » et virgule)\n"
    "      --liberer=NUMÉRO   rendre le client NUMÉRO, ou avec « responsable » la\n"
    "                         place du responsable, que garde une caisse qui ne\n"
    "                         reviendra pas ; demande le mot de passe responsable\n"
    "  -h, --help             afficher cette aide et quitter\n"
    "      --version          afficher la version et quitter\n"
    "\n"
    "État de sortie :\n"
    "  0  session terminée normalement (fin de la saisie comprise), chaque\n"
    "     enregistrement réussi ; import ou export fait ; chiffres donnés en entier\n"
    "  1  un enregistrement a échoué ou n'a pas été confirmé, une cagnotte ou un\n"
    "     changement de client n'a pas pu être enregistré, les données sont restées\n"
    "     occupées, un autre responsable est connecté, le dossier des données n'a\n"
    "     pas pu être verrouillé, la base n'a pas pu être jointe, l'import ou\n"
    "     l'export n'a pas été fait, mot de passe refusé ou ligne du registre\n"
    "     illisible pour les chiffres, ou la sortie n'a pas pu être écrite\n"
    "  2  erreur dans la ligne de commande, ou base demandée à une version\n"
    "     construite sans PostgreSQL\n"
    "\n"
    "Données d'exemple : l'installation les place dans share/boutique/exemple/, à\n"
    "côté du dossier bin/ du programme. Copiez ce dossier ailleurs, puis lancez\n"
    "« boutique -C COPIE » ; le mot de passe responsable de l'exemple est\n"
    "« boutique ».\n";

// Hands back the status as well as printing, so that a caller can stop in one expression,
// arret(refuser(t, ...)).
int refuser(Terminal& t, const std::string& message) {
    t.signaler("boutique : " + message + "\nEssayez « boutique --help » pour en savoir plus.\n");
    return STATUT_ERREUR_LIGNE_DE_COMMANDE;
}

// The option as typed: a long one whole, a short one alone out of its group (-hx gives -x).
std::string optionLue(const char* element, int lettre) {
    // The "--" test keeps the codes of long options, 256 and above, away from the cast to char
    // below, where they would not fit.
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

// getopt_long returns the last column, the letter itself where a short form exists, so both
// spellings reach the same case. --ventes is declared without a value because its days are
// optional and come as a separate argument, which its case picks up by hand; "--ventes=JOUR" is
// therefore refused. The all-zero entry ends the table for getopt_long.
constexpr option OPTIONS[] = {
    {"dossier", required_argument, nullptr, 'C'},
    {"base", required_argument, nullptr, 'B'},
    {"importer", required_argument, nullptr, OPTION_IMPORTER},
    {"exporter", required_argument, nullptr, OPTION_EXPORTER},
    {"caisse", required_argument, nullptr, OPTION_CAISSE},
    {"ventes", no_argument, nullptr, OPTION_VENTES},
    {"cagnotte", required_argument, nullptr, OPTION_CAGNOTTE},
    {"format", required_argument, nullptr, OPTION_FORMAT},
    {"liberer", required_argument, nullptr, OPTION_LIBERER},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, OPTION_VERSION},
    {nullptr, 0, nullptr, 0},
};

// getopt_long refuses "--help=3" like an unknown option, but names the option it recognised
// (an abbreviation included) in optopt; an unknown one leaves 0 there.
const char* optionSansValeur(const char* element, int reconnue) {
    // Without "=" no value was attached, so the refusal has another cause and the caller reports
    // an unknown option.
    if (std::strncmp(element, "--", 2) != 0 || std::strchr(element, '=') == nullptr) return nullptr;
    for (const option& o : OPTIONS) {
        // The name test matters for an unknown option such as "--halp=3": optopt is then 0, which
        // equals the code of the closing entry, and that entry has no name to return. "--help=3"
        // leaves 'h' and gives "help".
        if (o.name != nullptr && o.has_arg == no_argument && o.val == reconnue) return o.name;
    }
    return nullptr;
}

// What an option's value is, in the message that says it is missing.
const char* valeurAttendue(int option) {
    // The default covers -C, --importer and --exporter, which all take a folder. A new option that
    // takes something else needs its own case, or the message will ask for a folder.
    switch (option) {
        case 'B':
            return "la base";
        case OPTION_CAISSE:
            return "le nom de la caisse";
        case OPTION_CAGNOTTE:
            return "le numéro du client";
        case OPTION_FORMAT:
            return "le format";
        case OPTION_LIBERER:
            return "le numéro du client ou « responsable »";
        default:
            return "le dossier";
    }
}

const char* nomAction(LigneDeCommande::Action action) {
    // A session has no option of its own, hence the empty string. conflit and the check for a
    // missing base ask for a name only when the action is not a session, so it does not reach a
    // message.
    switch (action) {
        case LigneDeCommande::Action::importer:
            return "--importer";
        case LigneDeCommande::Action::exporter:
            return "--exporter";
        case LigneDeCommande::Action::ventes:
            return "--ventes";
        case LigneDeCommande::Action::cagnotte:
            return "--cagnotte";
        case LigneDeCommande::Action::liberer:
            return "--liberer";
        case LigneDeCommande::Action::session:
            break;
    }
    return "";
}

bool estCopie(LigneDeCommande::Action action) {
    return action == LigneDeCommande::Action::importer ||
           action == LigneDeCommande::Action::exporter;
}

// Reads a whole decimal number from 0 to INT32_MAX, or gives nothing. "12" gives 12; "", "-3",
// "12a" and "2147483648" give nothing.
std::optional<int32_t> numeroLu(const char* texte) {
    // strtol would skip leading spaces and accept a sign; asking for a digit first rules out both,
    // and the empty string as well.
    if (*texte < '0' || *texte > '9') return std::nullopt;
    // strtol sets errno on overflow but does not clear it on success, so an old error would
    // otherwise be taken for a bad number.
    errno = 0;
    char* fin = nullptr;
    const long valeur = std::strtol(texte, &fin, 10);
    // The comparison with INT32_MAX is needed where long has 64 bits: there 2147483648 is read
    // without error but would not fit the result.
    if (errno != 0 || *fin != '\0' || valeur > INT32_MAX) return std::nullopt;
    return static_cast<int32_t>(valeur);
}

// The folder of an import or an export becomes the working folder; an export makes it, and its
// donnee/, when they are missing. The exit status when it cannot.
std::optional<int> allerAuDossierDeCopie(Terminal& t, Disque& disque,
                                         const LigneDeCommande& ligne) {
    const bool creer = ligne.action == LigneDeCommande::Action::exporter;
    // `action` carries its own preposition ("de créer", "d'aller dans") because it lands in the
    // middle of the French sentence.
    const auto echec = [&](const char* action, const std::string& dossier, std::string raison) {
        t.signaler(std::string("boutique : impossible ") + action + " le dossier « " + dossier +
                   " » : " + raison + "\n");
        return STATUT_ERREUR_LIGNE_DE_COMMANDE;
    };
    // Does nothing and succeeds for an import, which must find its folder already there. On
    // failure it has already printed the message, so its callers only return the status.
    const auto faire = [&](const std::string& dossier) {
        if (!creer) return true;
        const int erreur = disque.creerDossier(dossier);
        // An existing name is accepted so that an export can go into a folder already made. If the
        // name of the export folder belongs to a plain file, allerDans is what reports it.
        if (erreur == 0 || erreur == EEXIST) return true;
        echec("de créer", dossier,
              erreur == ENOENT ? "le dossier qui doit le contenir n'existe pas"
                               : raisonDossier(erreur));
        return false;
    };
    // The order matters: the folder is made, then entered, and only then is "donnee" made, since
    // that relative name must fall inside the folder just reached.
    if (!faire(ligne.dossier)) return STATUT_ERREUR_LIGNE_DE_COMMANDE;
    if (const int erreur = disque.allerDans(ligne.dossier)) {
        return echec("d'aller dans", ligne.dossier, raisonDossier(erreur));
    }
    if (!faire("donnee")) return STATUT_ERREUR_LIGNE_DE_COMMANDE;
    return std::nullopt;
}

// Builds the result that stops the program. The other fields keep their defaults, so a caller must
// look at statut before using them.
LigneDeCommande arret(int statut) {
    LigneDeCommande ligne;
    ligne.statut = statut;
    return ligne;
}

}  // namespace

bool nomDeCaisseValide(const std::string& nom) {
    if (nom.empty() || nom.size() > LONGUEUR_MAX_CAISSE) return false;
    return std::all_of(nom.begin(), nom.end(), [](char c) {
        // The cast lets UTF-8 names through: where char is signed, the bytes from 0x80 up would be
        // negative and fail the comparison with a space. Spaces, control bytes and 0x7f are
        // refused, which keeps the name a single word.
        const auto octet = static_cast<unsigned char>(c);
        return octet > ' ' && octet != 0x7f;
    });
}

namespace {

// Where the program is told what to do but for a session: the option's name when it clashes
// with one given before it.
std::optional<std::string> conflit(LigneDeCommande& ligne, LigneDeCommande::Action action) {
    // Giving the same action twice is allowed, and for --importer, --exporter, --cagnotte and
    // --liberer the later value replaces the earlier one. The action is recorded here, so a case
    // needs only to store its value.
    if (ligne.action == LigneDeCommande::Action::session || ligne.action == action) {
        ligne.action = action;
        return std::nullopt;
    }
    // A separate message names the two in a fixed order, whichever came first on the line.
    if (estCopie(ligne.action) && estCopie(action)) {
        return std::string("les options « --importer » et « --exporter » ne vont pas ensemble");
    }
    return std::string("les options « ") + nomAction(ligne.action) + " » et « " +
           nomAction(action) + " » ne vont pas ensemble";
}

}  // namespace

LigneDeCommande lireLigneDeCommande(int argc, char* argv[], Terminal& t, Disque& disque) {
    LigneDeCommande ligne;
    std::optional<std::string> caisse;
    // Remembers that --format was given at all: "texte" leaves ligne.csv false, just like no
    // option, yet it must also be refused without figures to show.
    bool format = false;
    opterr = 0;  // the messages below are in French
    for (;;) {
        // '+' stops at the first argument that is not an option, so that nothing is reordered
        // and argv[element] is the argument that holds the option just read.
        const int element = optind;
        // The ':' after '+' makes a missing value come back as ':' rather than '?', which gives it
        // a message of its own apart from unknown options.
        const int lue = getopt_long(argc, argv, "+:hC:B:", OPTIONS, nullptr);
        if (lue == -1) break;
        switch (lue) {
            // Help and version stop at once: a mistake further along the line is not looked at,
            // while one placed before has already ended the reading.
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
                // The conflict is tested before the folder is stored, since both copies share
                // ligne.dossier and one would overwrite the other's.
                if (const auto refus = conflit(ligne, lue == OPTION_IMPORTER
                                                          ? LigneDeCommande::Action::importer
                                                          : LigneDeCommande::Action::exporter)) {
                    return arret(refuser(t, *refus));
                }
                ligne.dossier = optarg;
                break;
            case OPTION_CAISSE:
                caisse = optarg;
                break;
            case OPTION_VENTES:
                if (const auto refus = conflit(ligne, LigneDeCommande::Action::ventes)) {
                    return arret(refuser(t, *refus));
                }
                // The days, when they follow as an argument of their own.
                if (optind < argc && argv[optind][0] != '-') {
                    ligne.periode = argv[optind++];
                    // Only the validity is kept here; the text is parsed again by executerDemande,
                    // which dereferences the result without testing it and so relies on this
                    // check.
                    if (!periodeLue(ligne.periode)) {
                        return arret(refuser(t, "la période « " + ligne.periode +
                                                    " » ne convient pas : AAAA-MM-JJ ou "
                                                    "AAAA-MM-JJ..AAAA-MM-JJ"));
                    }
                }
                break;
            case OPTION_CAGNOTTE: {
                if (const auto refus = conflit(ligne, LigneDeCommande::Action::cagnotte)) {
                    return arret(refuser(t, *refus));
                }
                const std::optional<int32_t> numero = numeroLu(optarg);
                if (!numero) {
                    return arret(refuser(
                        t, std::string("le numéro de client « ") + optarg + " » ne convient pas"));
                }
                ligne.numClient = *numero;
                break;
            }
            case OPTION_LIBERER: {
                if (const auto refus = conflit(ligne, LigneDeCommande::Action::liberer)) {
                    return arret(refuser(t, *refus));
                }
                const std::optional<int32_t> numero = numeroLu(optarg);
                // An empty number is an error unless the word is "responsable"; in that case it is
                // stored as it is, since a client left empty is how the manager's place is
                // designated.
                if (!numero && std::strcmp(optarg, "responsable") != 0) {
                    return arret(refuser(t, std::string("« --liberer » rend un numéro de client "
                                                        "ou « responsable », pas « ") +
                                                optarg + " »"));
                }
                ligne.client = numero;
                break;
            }
            case OPTION_FORMAT:
                if (std::strcmp(optarg, "csv") != 0 && std::strcmp(optarg, "texte") != 0) {
                    return arret(refuser(t, std::string("le format « ") + optarg +
                                                " » n'existe pas : texte ou csv"));
                }
                ligne.csv = std::strcmp(optarg, "csv") == 0;
                format = true;
                break;
            case ':':
                // optopt holds the option whose value is missing, as a letter or a long code: a
                // final "-C" gives "il manque le dossier après « -C »".
                return arret(refuser(t, std::string("il manque ") + valeurAttendue(optopt) +
                                            " après « " + optionLue(argv[element], optopt) + " »"));
            default:
                // A refused value is told apart from an unknown option first, because getopt_long
                // reports both the same way.
                if (const char* nom = optionSansValeur(argv[element], optopt)) {
                    return arret(refuser(
                        t, std::string("l'option « --") + nom + " » ne prend pas de valeur"));
                }
                return arret(
                    refuser(t, "option inconnue « " + optionLue(argv[element], optopt) + " »"));
        }
    }
    // With '+', reading stops at the first argument that is not an option, so even valid options
    // after it are not read and this argument is the one reported.
    if (optind < argc) {
        return arret(refuser(t, std::string("argument inattendu « ") + argv[optind] + " »"));
    }
    // Set, even empty, the variable chooses the base: empty is libpq's own variables.
    if (const char* variable = std::getenv(VARIABLE_BASE); variable != nullptr && !ligne.base) {
        ligne.base = variable;
    }
    // Tested after the environment has been applied, so that BOUTIQUE_BASE is enough for a copy or
    // for --liberer.
    if ((estCopie(ligne.action) || ligne.action == LigneDeCommande::Action::liberer) &&
        !ligne.base) {
        return arret(refuser(t, std::string("« ") + nomAction(ligne.action) +
                                    " » demande une base : -B CONNINFO ou BOUTIQUE_BASE"));
    }
    const bool chiffres = ligne.action == LigneDeCommande::Action::ventes ||
                          ligne.action == LigneDeCommande::Action::cagnotte;
    // Left until the loop is over because --format may come before the action it goes with.
    if (format && !chiffres) {
        return arret(refuser(t, "« --format » ne sert qu'avec « --ventes » ou « --cagnotte »"));
    }
    // A variable that is set but empty is still taken: it does not fall back to the machine's
    // name, and the check below refuses it.
    if (const char* variable = std::getenv(VARIABLE_CAISSE); variable != nullptr && !caisse) {
        caisse = variable;
    }
    ligne.caisse = caisse ? *caisse : nomDeLaMachine();
    // The check covers all three sources, so a machine name that is not one word is refused as
    // well, and --caisse is then the way to give another.
    if (!nomDeCaisseValide(ligne.caisse)) {
        return arret(refuser(t, "le nom de caisse « " + ligne.caisse +
                                    " » ne convient pas : un seul mot, sans espace, de 64 "
                                    "octets au plus"));
    }
#ifdef BOUTIQUE_AVEC_POSTGRESQL
    if (ligne.base) {
        // Loaded here to find out early whether it can be; a null executer is the sign of failure,
        // with the cause in raison. executer calls chargerMoteurBase again when it needs the
        // module.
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
    // Kept last so that a line refused for another reason, a missing base or module for instance,
    // leaves no new folder behind.
    if (estCopie(ligne.action)) {
        if (const std::optional<int> statut = allerAuDossierDeCopie(t, disque, ligne)) {
            return arret(*statut);
        }
    }
    return ligne;
}

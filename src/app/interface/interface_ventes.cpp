/*
 * Prints sales figures for a period, or one client's kitty history, as text or as CSV, once the
 * manager password is accepted. The store reads the sales record in one pass and pushes each entry
 * through LecteurSignale, which reports and counts unreadable lines, to a second receiver:
 * ChiffresVentes gathers totals that are printed afterwards, while Historique prints its lines
 * during the reading. What could be read is shown even when the reading was incomplete, and the
 * returned status, 0 or 1, tells the two apart.
 */
#include "app/interface/interface_ventes.hpp"

#include <cstring>
#include <string>
#include <string_view>

#include "app/core_logic/responsable.hpp"
#include "app/interface/rapports.hpp"
#include "app/plateforme/format.hpp"

namespace {

// The figures go alone to standard output, so that they can be sent to a file: the password is
// asked, and refused, on standard error.
bool motDePasseAccepte(Terminal& t, Entrepot& entrepot) {
    t.signaler("Entrer le mot de passe responsable : ");
    std::string saisie = t.lireLigneSecrete();
    Acces acces;
    switch (decodageMDP(entrepot, saisie, &acces)) {
        case 0:
            return true;
        case -1:
            t.signaler("\t Problème ouverture fichier !\n");
            return false;
        case -3:
            signalerAcces(t, acces);
            return false;
        // Any code other than the three above is treated as a wrong password.
        default:
            t.signaler(
                "+--------------------------------------------------+\n"
                "|| \tMot de passe incorrect, Au revoir ! \t||\n"
                "+--------------------------------------------------+\n");
            return false;
    }
}

// Writes an amount in cents using integers alone, so no rounding enters. The sign is set apart
// because -5 / 100 is 0 and would lose it: -5 gives "-0.05" and -1234 gives "-12.34" with a point
// as `virgule`.
std::string texteCentimes(Centimes c, char virgule) {
    const char* signe = c < 0 ? "-" : "";
    const Centimes a = c < 0 ? -c : c;
    return formater("%s%lld%c%02lld", signe, static_cast<long long>(a / 100), virgule,
                    static_cast<long long>(a % 100));
}

// A CSV field, quoted when it holds what would end it.
std::string champCsv(std::string_view texte) {
    // The semicolon is the separator in these files, so a plain comma needs no quotes.
    if (texte.find_first_of(";\"\n\r") == std::string_view::npos) return std::string(texte);
    std::string cite = "\"";
    for (const char c : texte) {
        // A quote inside the field is doubled, so that a\"b becomes \"a\"\"b\" and the reader does
        // not take it for the end.
        if (c == '"') cite += '"';
        cite += c;
    }
    return cite + "\"";
}

// For kitties, which are floats, where texteCentimes takes whole cents. 12.5 becomes 12.50, then
// 12,50. The formatted text must contain a point, as its position is used without a test.
std::string montantCsv(float montant) {
    std::string texte = formater("%.2f", static_cast<double>(montant));
    texte[texte.find('.')] = ',';
    return texte;
}

// tm_year counts from 1900 and tm_mon from 0, hence the two additions. The zero padding keeps the
// width fixed, so that sorting the text sorts the moments.
std::string texteHeure(const std::tm& h) {
    return formater("%04d-%02d-%02d %02d:%02d:%02d", h.tm_year + 1900, h.tm_mon + 1, h.tm_mday,
                    h.tm_hour, h.tm_min, h.tm_sec);
}

// Each unreadable line is said as it comes, with its number; the entries go on to `suite`.
class LecteurSignale final : public ReceveurVentes {
  public:
    // Both arguments are kept as references, so the terminal and the next receiver must outlive
    // this object.
    LecteurSignale(Terminal& t, ReceveurVentes& suite) : t_(t), suite_(suite) {}
    void entree(const EntreeVentes& entree) override { suite_.entree(entree); }
    void illisible(std::size_t numero) override {
        suite_.illisible(numero);
        t_.signalerF(
            "Attention : la ligne %zu de donnee/ventes.txt est illisible ; elle est ignorée.\n",
            numero);
        ++illisibles;
    }
    // Read by lireTout once the reading is over; a single unreadable line is enough to make the
    // result incomplete.
    int64_t illisibles = 0;

  private:
    Terminal& t_;
    ReceveurVentes& suite_;
};

// Reads the whole record through `receveur`; false, after saying why, when it could not.
bool lireTout(Terminal& t, Entrepot& entrepot, LecteurSignale& receveur) {
    // The entries reach the receiver during this call, so those read before an error have already
    // been counted or printed when false is returned.
    const LectureVentes lecture = entrepot.lireVentes(receveur);
    if (!lecture.acces.accorde()) {
        signalerAcces(t, lecture.acces);
        return false;
    }
    if (lecture.erreur != 0) {
        t.signalerF("Impossible de lire donnee/ventes.txt en entier : %s\n",
                    std::strerror(lecture.erreur));
        return false;
    }
    // No message is needed here: each unreadable line was reported when it was met.
    return receveur.illisibles == 0;
}

void afficherChiffres(Terminal& t, const ChiffresVentes& c, Periode periode) {
    // With no checkout in the period, the tables are replaced by one sentence.
    if (c.total.passages == 0) {
        t.ecrire("Aucun passage en caisse du " + texteJour(periode.debut) + " au " +
                 texteJour(periode.fin) + ".\n");
        return;
    }
    t.ecrire("Ventes du " + texteJour(periode.debut) + " au " + texteJour(periode.fin) + "\n");
    t.ecrire("Jour         Caisse   Passages   Payés   Montant   Cagnotte   Gagnée\n");
    // One format serves the rows of each day and till as well as the total, so their columns
    // cannot drift apart.
    const auto rangee = [&](const std::string& jour, const std::string& caisse,
                            const ChiffresCaisse& v) {
        // The strings made by texteCentimes live until the end of this statement, which is long
        // enough for the pointers given to formater.
        t.ecrire(formater("%s\t %s\t %lld\t %lld\t %s\t %s\t %s\n", jour.c_str(), caisse.c_str(),
                          static_cast<long long>(v.passages), static_cast<long long>(v.payes),
                          texteCentimes(v.montant, '.').c_str(),
                          texteCentimes(v.parCagnotte, '.').c_str(),
                          texteCentimes(v.gagnee, '.').c_str()));
    };
    for (const auto& [cle, v] : c.parJourEtCaisse)
        rangee(texteJour(cle.first), cle.second, v);
    rangee("Total", "-", c.total);
    t.ecrire("Articles vendus :\n");
    t.ecrire("Réf   Qté   Montant\n");
    for (const auto& [ref, a] : c.articles) {
        t.ecrire(formater("%d\t %lld\t %s\n", ref, static_cast<long long>(a.quantite),
                          texteCentimes(a.montant, '.').c_str()));
    }
}

// Unlike the text form, it has no total row and no sentence for an empty period: the headings
// alone remain. Amounts use a decimal comma, which does not clash with the semicolon.
void afficherChiffresCsv(Terminal& t, const ChiffresVentes& c) {
    t.ecrire("jour;caisse;passages;payes;montant;par_cagnotte;cagnotte_gagnee\n");
    for (const auto& [cle, v] : c.parJourEtCaisse) {
        t.ecrire(formater("%s;%s;%lld;%lld;%s;%s;%s\n", texteJour(cle.first).c_str(),
                          champCsv(cle.second).c_str(), static_cast<long long>(v.passages),
                          static_cast<long long>(v.payes), texteCentimes(v.montant, ',').c_str(),
                          texteCentimes(v.parCagnotte, ',').c_str(),
                          texteCentimes(v.gagnee, ',').c_str()));
    }
    // The blank line separates two tables whose columns differ.
    t.ecrire("\nref;quantite;montant\n");
    for (const auto& [ref, a] : c.articles) {
        t.ecrire(formater("%d;%lld;%s\n", ref, static_cast<long long>(a.quantite),
                          texteCentimes(a.montant, ',').c_str()));
    }
}

// Prints each line of a client's history as it is read.
class Historique final : public ReceveurVentes {
  public:
    Historique(Terminal& t, int32_t numClient, const FormeChiffres& forme)
        : t_(t), numClient_(numClient), forme_(forme) {}
    void entree(const EntreeVentes& entree) override {
        // The record holds the entries of all clients, so the others are dropped here before any
        // formatting.
        if (entree.numClient != numClient_) return;
        const LigneHistorique l = ligneHistorique(entree);
        const std::string moment = texteHeure(forme_.heure(l.instant));
        if (forme_.csv) {
            // The till and the event are free text and may need quotes; the moment is made of
            // digits, dashes, colons and a space, and goes in as it is.
            t_.ecrire(moment + ";" + champCsv(l.caisse) + ";" + champCsv(l.evenement) + ";" +
                      montantCsv(l.mouvement.avant) + ";" + montantCsv(l.mouvement.apres) + "\n");
        } else {
            t_.ecrire(formater("%s\t %s\t %s\t %.2f\t %.2f\n", moment.c_str(), l.caisse.c_str(),
                               l.evenement.c_str(), static_cast<double>(l.mouvement.avant),
                               static_cast<double>(l.mouvement.apres)));
        }
    }
    // Empty because the LecteurSignale placed in front has the unreadable lines to report and
    // count.
    void illisible(std::size_t) override {}

  private:
    Terminal& t_;
    int32_t numClient_;
    FormeChiffres forme_;
};

}  // namespace

std::tm heureDeLaMachine(std::time_t instant) {
    std::tm heure{};
    // Converts to the machine's local time zone. localtime_r fills the structure it is given,
    // where localtime would use one shared by all callers.
    localtime_r(&instant, &heure);
    return heure;
}

int afficherVentes(Terminal& t, Entrepot& entrepot, Periode periode, const FormeChiffres& forme) {
    try {
        if (!motDePasseAccepte(t, entrepot)) return 1;
    } catch (const FinDeSaisie&) {
        t.signaler("\n");
        return 1;
    }
    // `lecteur` refers to `chiffres`, so the figures must be declared first. They are complete
    // only once lireTout has returned.
    ChiffresVentes chiffres(periode, forme.heure);
    LecteurSignale lecteur(t, chiffres);
    const bool entier = lireTout(t, entrepot, lecteur);
    if (forme.csv) {
        afficherChiffresCsv(t, chiffres);
    } else {
        afficherChiffres(t, chiffres, periode);
    }
    return entier ? 0 : 1;
}

int afficherCagnotte(Terminal& t, Entrepot& entrepot, int32_t numClient,
                     const FormeChiffres& forme) {
    try {
        if (!motDePasseAccepte(t, entrepot)) return 1;
    } catch (const FinDeSaisie&) {
        t.signaler("\n");
        return 1;
    }
    // The heading has to come before the reading, because Historique prints its rows as they
    // arrive.
    if (forme.csv) {
        t.ecrire("moment;caisse;evenement;avant;apres\n");
    } else {
        t.afficher("Historique de la cagnotte du client %d\n", numClient);
        t.ecrire("Moment                Caisse   Événement   Avant   Après\n");
    }
    Historique historique(t, numClient, forme);
    LecteurSignale lecteur(t, historique);
    bool entier = lireTout(t, entrepot, lecteur);

    // The kitty as stored now, which the history ends with.
    TableClients clients{};
    // A refusal here gives 1 even though the history has already been printed, since the stored
    // balance cannot be shown.
    if (const Acces acces = entrepot.ouvrir(SorteSession::client); !acces.accorde()) {
        signalerAcces(t, acces);
        return 1;
    }
    const Chargement chargement = entrepot.charger(clients, CAPACITE_TABLE);
    // Closed as soon as the rows are in memory; the rest works on that copy.
    entrepot.fermer();
    signalerChargement(t, Donnee::clients, chargement, true);
    clients.nb = chargement.lignes();
    const int32_t ligne = premiereLigneAvec(clients.numClient, clients.nb, numClient);
    if (ligne < 0) {
        if (!forme.csv) t.afficher("Le client %d n'est pas dans les clients.\n", numClient);
        // An absent client is not a failure in itself: the status is 1 if the load failed (a
        // negative count) or the history was incomplete, and 0 otherwise.
        return chargement.nb < 0 ? 1 : (entier ? 0 : 1);
    }
    const float cagnotte = clients.cagnotte[rang(ligne)];
    if (forme.csv) {
        // Keeps the five columns of the heading: moment, till and the balance before stay empty,
        // and the stored kitty goes under `apres`.
        t.ecrire(";;cagnotte enregistrée;;" + montantCsv(cagnotte) + "\n");
    } else {
        t.afficher("Cagnotte enregistrée : %.2f euros\n", static_cast<double>(cagnotte));
    }
    entier = entier && chargement.nb >= 0;
    return entier ? 0 : 1;
}

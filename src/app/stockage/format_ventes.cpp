/*
 * Turns entries of the sales record into lines of text and back. An entry is one line, except a
 * sale, whose first line says how many cart lines follow it. On reading, LecteurVentes cuts the
 * incoming bytes into lines, whatever the size of the pieces, and Assembleur parses them and hands
 * the receiver whole entries, or the number of a line it could not use. The reader's `finir` must
 * come last: it reports what was cut short at the end.
 */
#include "app/stockage/format_ventes.hpp"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "app/plateforme/format.hpp"
#include "app/plateforme/octets.hpp"
#include "app/stockage/formats.hpp"
#include "app/tables.hpp"

namespace {

constexpr std::string_view SORTE_VENTE = "vente";
constexpr std::string_view SORTE_LIGNE = "ligne";
// Serves both writing and reading. A sale is left out, as its longer line is parsed apart.
constexpr std::array<std::pair<EntreeVentes::Sorte, std::string_view>, 4> SORTES_CHANGEMENT = {{
    {EntreeVentes::Sorte::ajout, "ajout"},
    {EntreeVentes::Sorte::suppression, "suppression"},
    {EntreeVentes::Sorte::suspension, "suspension"},
    {EntreeVentes::Sorte::reactivation, "reactivation"},
}};
constexpr std::size_t CHAMPS_COMMUNS = 8;
// The 8 shared fields, then 10 of the sale's own, the last being its number of cart lines.
constexpr std::size_t CHAMPS_VENTE = 18;
constexpr std::size_t CHAMPS_LIGNE = 6;
// No line the program writes comes near it: a sale holds at most a cart's hundred lines.
constexpr std::size_t LONGUEUR_MAX_LIGNE = 1 << 16;

}  // namespace

// A kind missing from the table is named as a sale.
std::string_view nomDeSorte(EntreeVentes::Sorte sorte) {
    for (const auto& [s, nom] : SORTES_CHANGEMENT) {
        if (s == sorte) return nom;
    }
    return SORTE_VENTE;
}

namespace {

// The fields the entries share: kind, identifier, moment, till, client, and the kitty's move.
std::string debutEntree(std::string_view sorte, const std::string& identifiant, std::time_t instant,
                        const std::string& caisse, int32_t numClient, const Mouvement& m) {
    // The precision bounds the view, which need not end with a null byte. The identifier and the
    // till must be single words, since reading splits on blanks.
    return formater("%.*s %s %s %s %d %s %s %d", static_cast<int>(sorte.size()), sorte.data(),
                    identifiant.c_str(), texteMoment(instant).c_str(), caisse.c_str(), numClient,
                    texteChamp(m.avant).c_str(), texteChamp(m.apres).c_str(), m.applique ? 1 : 0);
}

// The fields are views into `ligne`, so they last no longer than its bytes. A run of blanks
// separates once, and a blank line gives no field.
std::vector<std::string_view> champsDe(std::string_view ligne) {
    std::vector<std::string_view> champs;
    std::size_t debut = ligne.find_first_not_of(BLANCS);
    while (debut != std::string_view::npos) {
        const std::size_t fin = ligne.find_first_of(BLANCS, debut);
        // On the last field `fin` is npos: the length is then huge, and substr stops at the end of
        // the line.
        champs.push_back(ligne.substr(debut, fin - debut));
        debut = fin == std::string_view::npos ? fin : ligne.find_first_not_of(BLANCS, fin);
    }
    return champs;
}

std::optional<std::time_t> momentLu(std::string_view texte) {
    // "AAAA-MM-JJTHH:MM:SSZ"
    if (texte.size() != 20 || texte[4] != '-' || texte[7] != '-' || texte[10] != 'T' ||
        texte[13] != ':' || texte[16] != ':' || texte[19] != 'Z') {
        return std::nullopt;
    }
    const auto a = chiffresDecimaux(texte.substr(0, 4));
    const auto mo = chiffresDecimaux(texte.substr(5, 2));
    const auto j = chiffresDecimaux(texte.substr(8, 2));
    const auto h = chiffresDecimaux(texte.substr(11, 2));
    const auto mi = chiffresDecimaux(texte.substr(14, 2));
    const auto s = chiffresDecimaux(texte.substr(17, 2));
    // Second 60 is let through for leap seconds; timegm carries it into the next minute.
    if (!a || !mo || !j || !h || !mi || !s || *mo < 1 || *mo > 12 || *j < 1 || *j > 31 || *h > 23 ||
        *mi > 59 || *s > 60) {
        return std::nullopt;
    }
    std::tm tm{};
    tm.tm_year = *a - 1900;
    tm.tm_mon = *mo - 1;
    tm.tm_mday = *j;
    tm.tm_hour = *h;
    tm.tm_min = *mi;
    tm.tm_sec = *s;
    // Reads the fields as UTC whatever the machine's time zone, as texteMoment writes them.
    return timegm(&tm);
}

// Leaves `valeur` as it was when the text does not parse.
template <typename Valeur>
bool lire(std::string_view texte, Valeur& valeur) {
    const std::optional<Valeur> lue = champSeul<Valeur>(texte);
    if (lue) valeur = *lue;
    return lue.has_value();
}

bool lireDrapeau(std::string_view texte, bool& drapeau) {
    if (texte != "0" && texte != "1") return false;
    drapeau = texte == "1";
    return true;
}

// A word as the program writes one: printable bytes, no control character.
bool motLisible(std::string_view mot) {
    return std::all_of(mot.begin(), mot.end(), [](char c) {
        // Where char is signed, bytes from 0x80 up would compare as negative and be refused; the
        // cast lets accented UTF-8 names through.
        const auto octet = static_cast<unsigned char>(c);
        return octet > ' ' && octet != 0x7f;
    });
}

// The caller must have checked that there are at least 8 fields. A failure may leave `e` partly
// filled, so it must not be used then.
bool lireCommuns(const std::vector<std::string_view>& c, EntreeVentes& e) {
    const std::optional<std::time_t> instant = momentLu(c[2]);
    if (!instant || !motLisible(c[1]) || !motLisible(c[3])) return false;
    e.identifiant = c[1];
    e.instant = *instant;
    e.caisse = c[3];
    return lire(c[4], e.numClient) && lire(c[5], e.mouvement.avant) &&
           lire(c[6], e.mouvement.apres) && lireDrapeau(c[7], e.mouvement.applique);
}

// A sale's first line: its fields, and how many cart lines follow; none when unreadable.
std::optional<int32_t> lireVente(const std::vector<std::string_view>& c, EntreeVentes& e) {
    if (c.size() != CHAMPS_VENTE || !lireCommuns(c, e)) return std::nullopt;
    Vente& v = e.vente;
    // The caller reuses the same entry from sale to sale: without this, the cart lines of the
    // previous one would stay.
    v = Vente{};
    v.numClient = e.numClient;
    float montant = 0;
    int32_t nb = 0;
    // `montant` must parse but is not kept: encoderEntree derives it from `paye` and `prix`.
    bool lu = lireDrapeau(c[8], v.paye) && lire(c[9], v.cas) && lire(c[10], montant) &&
              lire(c[11], v.deduite) && lire(c[12], v.gagnee) && lire(c[13], v.prix) &&
              lire(c[14], v.poids) && lire(c[15], v.volume) && lire(c[17], nb);
    if (c[16] != "-") {
        float budget = 0;
        lu = lu && lire(c[16], budget);
        v.budget = budget;
    }
    // At least one line is required, so a sale accepted here always has lines to wait for.
    if (!lu || v.cas < 1 || nb < 1 || nb > CAPACITE_TABLE) return std::nullopt;
    return nb;
}

std::optional<LigneVente> lireLigne(const std::vector<std::string_view>& c,
                                    const std::string& identifiant) {
    LigneVente l;
    // The repeated identifier keeps a line of another sale from being added to this one.
    if (c.size() != CHAMPS_LIGNE || c[0] != SORTE_LIGNE || c[1] != identifiant) return std::nullopt;
    if (!lire(c[2], l.ref) || !lire(c[3], l.quantite) || !lire(c[4], l.prixUnitaire) ||
        !lire(c[5], l.prix)) {
        return std::nullopt;
    }
    return l;
}

}  // namespace

// Gathers the lines into entries: a sale waits for its cart lines.
class Assembleur {
  public:
    explicit Assembleur(ReceveurVentes& receveur) : receveur_(receveur) {}

    void ligne(std::string_view texte, std::size_t numero) {
        const std::vector<std::string_view> champs = champsDe(texte);
        if (attendues_ > 0) {
            if (const std::optional<LigneVente> l = lireLigne(champs, courante_.identifiant)) {
                courante_.vente.lignes.push_back(*l);
                if (--attendues_ == 0) receveur_.entree(courante_);
                return;
            }
            // The sale is given up but this line is not: it goes on below, as it may start an
            // entry of its own.
            abandonner();
        }
        if (champs.empty()) return;
        if (champs[0] == SORTE_VENTE) {
            courante_.sorte = EntreeVentes::Sorte::vente;
            const std::optional<int32_t> nb = lireVente(champs, courante_);
            // Nothing is awaited after this, so the cart lines of an unreadable sale are each
            // reported in turn.
            if (!nb) return receveur_.illisible(numero);
            attendues_ = *nb;
            debutCourante_ = numero;
            return;
        }
        for (const auto& [sorte, nom] : SORTES_CHANGEMENT) {
            if (champs[0] != nom) continue;
            EntreeVentes e;
            e.sorte = sorte;
            // Leaves the loop for the report below, shared with unknown kinds and stray cart
            // lines.
            if (champs.size() != CHAMPS_COMMUNS || !lireCommuns(champs, e)) break;
            return receveur_.entree(e);
        }
        receveur_.illisible(numero);
    }

    void illisible(std::size_t numero) {
        // First, so that the waiting sale is reported before the later line that broke it.
        abandonner();
        receveur_.illisible(numero);
    }

    // The end of the record: a sale still waiting for lines is cut short.
    void finir() { abandonner(); }

  private:
    // Reports a waiting sale once, by the number of its first line, and does nothing when none
    // waits.
    void abandonner() {
        if (attendues_ == 0) return;
        attendues_ = 0;
        receveur_.illisible(debutCourante_);
    }

    // Not owned: the receiver must outlive this object.
    ReceveurVentes& receveur_;
    EntreeVentes courante_;
    // Cart lines still to come; `courante_` holds a sale under way only while this is above zero.
    int32_t attendues_ = 0;
    std::size_t debutCourante_ = 0;
};

std::string texteMoment(std::time_t instant) {
    std::tm tm{};
    gmtime_r(&instant, &tm);
    return formater("%04d-%02d-%02dT%02d:%02d:%02dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                    tm.tm_hour, tm.tm_min, tm.tm_sec);
}

std::string encoderEntree(const EntreeVentes& e) {
    std::string texte = debutEntree(nomDeSorte(e.sorte), e.identifiant, e.instant, e.caisse,
                                    e.numClient, e.mouvement);
    if (e.sorte != EntreeVentes::Sorte::vente) return texte + "\n";
    const Vente& v = e.vente;
    const std::string budget = v.budget ? texteChamp(*v.budget) : "-";
    texte += formater(" %d %d %s %s %s %s %s %s %s %zu\n", v.paye ? 1 : 0, v.cas,
                      texteChamp(v.paye ? v.prix : 0.0F).c_str(), texteChamp(v.deduite).c_str(),
                      texteChamp(v.gagnee).c_str(), texteChamp(v.prix).c_str(),
                      texteChamp(v.poids).c_str(), texteChamp(v.volume).c_str(), budget.c_str(),
                      v.lignes.size());
    for (const LigneVente& l : v.lignes) {
        texte += formater("ligne %s %d %d %s %s\n", e.identifiant.c_str(), l.ref, l.quantite,
                          texteChamp(l.prixUnitaire).c_str(), texteChamp(l.prix).c_str());
    }
    return texte;
}

std::string encoderVente(const Caisse& caisse, std::time_t instant, const Vente& vente,
                         const Mouvement& mouvement) {
    return encoderEntree(entreeDeVente(caisse, instant, vente, mouvement));
}

std::string encoderChangement(const Caisse& caisse, std::time_t instant, std::size_t numero,
                              const OperationClient& operation, const Mouvement& mouvement) {
    return encoderEntree(entreeDeChangement(caisse, instant, numero, operation, mouvement));
}

LecteurVentes::LecteurVentes(ReceveurVentes& receveur)
    : assembleur_(std::make_unique<Assembleur>(receveur)) {}

// Defined here, where Assembleur is a complete type, which unique_ptr needs to delete it.
LecteurVentes::~LecteurVentes() = default;

void LecteurVentes::finirLigne() {
    if (tropLongue_) {
        assembleur_->illisible(numero_);
    } else {
        assembleur_->ligne(ligne_, numero_);
    }
    ligne_.clear();
    tropLongue_ = false;
    // Blank and overlong lines count too, so the numbers reported match the lines of the record.
    ++numero_;
}

// A piece may end in mid-line: `ligne_` keeps the beginning until a later call brings the newline.
void LecteurVentes::lire(std::string_view octets) {
    while (!octets.empty()) {
        const std::size_t fin = octets.find('\n');
        const std::string_view avant = octets.substr(0, fin);
        // A line of 65536 bytes still passes. Past that its bytes are dropped up to the newline,
        // which bounds the memory held.
        if (!tropLongue_ && ligne_.size() + avant.size() <= LONGUEUR_MAX_LIGNE) {
            ligne_.append(avant);
        } else {
            tropLongue_ = true;
            ligne_.clear();
        }
        if (fin == std::string_view::npos) return;
        finirLigne();
        octets.remove_prefix(fin + 1);
    }
}

void LecteurVentes::finir() {
    // Every entry ends its line: one without its end was cut, or is not the program's.
    if (!ligne_.empty() || tropLongue_) assembleur_->illisible(numero_);
    assembleur_->finir();
}

void lireVentes(SourceOctets& source, std::uint64_t limite, ReceveurVentes& receveur) {
    LecteurVentes lecteur(receveur);
    std::uint64_t lus = 0;
    // The limit is tested after a piece is fetched, so the source may be asked for one that is not
    // used.
    for (std::string_view morceau = source.suivants(); !morceau.empty() && lus < limite;
         morceau = source.suivants()) {
        // With a limit of 100 and 60 bytes read, a piece of 64 is cut to 40. A line cut this way
        // is reported by `finir`.
        if (morceau.size() > limite - lus) morceau = morceau.substr(0, limite - lus);
        lus += morceau.size();
        lecteur.lire(morceau);
    }
    lecteur.finir();
}

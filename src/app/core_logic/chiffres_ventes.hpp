#pragma once

#include <cstdint>
#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "app/vente.hpp"

// The figures a shop asks of its record: what each till sold each day, and why a client's kitty
// is what it is. Computed as the entries come, a line at a time, in memory that grows with the
// days, tills and articles, not with the sales.

// A day of the calendar as AAAAMMJJ, which orders days as numbers do.
using Jour = int32_t;
// The calendar and the clock where the shop is, for an instant.
using HeureLocale = std::tm (*)(std::time_t);
[[nodiscard]] Jour jourDe(const std::tm& heure);
// "AAAA-MM-JJ", a day that exists; none otherwise.
[[nodiscard]] std::optional<Jour> jourLu(std::string_view texte);
[[nodiscard]] std::string texteJour(Jour jour);

struct Periode {
    Jour debut = 0;
    Jour fin = 0;
};
// "JOUR" or "JOUR..JOUR", the first not after the second.
[[nodiscard]] std::optional<Periode> periodeLue(std::string_view texte);

// Sums of money in cents, which a million additions keep exact.
using Centimes = int64_t;
[[nodiscard]] Centimes centimes(float montant);

struct ChiffresCaisse {
    int64_t passages = 0;
    int64_t payes = 0;
    Centimes montant = 0;      // paid
    Centimes parCagnotte = 0;  // of which the kitty paid
    Centimes gagnee = 0;       // kitty earned
};
struct ChiffresArticle {
    int64_t quantite = 0;
    Centimes montant = 0;
};

// The checkouts of the period, per local day and till, and the articles the paid ones sold.
class ChiffresVentes final : public ReceveurVentes {
  public:
    ChiffresVentes(Periode periode, HeureLocale heure) : periode_(periode), heure_(heure) {}
    void entree(const EntreeVentes& entree) override;
    void illisible(std::size_t) override { ++illisibles; }

    std::map<std::pair<Jour, std::string>, ChiffresCaisse> parJourEtCaisse;
    std::map<int32_t, ChiffresArticle> articles;
    ChiffresCaisse total;
    int64_t illisibles = 0;

  private:
    Periode periode_;
    HeureLocale heure_;
};

// One line of a client's history.
struct LigneHistorique {
    std::time_t instant = 0;
    std::string caisse;
    std::string evenement;  // what happened, in French
    Mouvement mouvement;
};
// What an entry tells of its client's kitty.
[[nodiscard]] LigneHistorique ligneHistorique(const EntreeVentes& entree);

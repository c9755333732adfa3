#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>

#include "app/operation_client.hpp"
#include "app/plateforme/octets.hpp"
#include "app/vente.hpp"

// The text of the record, donnee/ventes.txt: one entry per line, its kind first, the fields
// separated by one blank and amounts written "%.2f", as its description lists them. A sale's
// cart lines follow it, one per line. Lines are only ever added.

// The word that begins an entry of this kind.
[[nodiscard]] std::string_view nomDeSorte(EntreeVentes::Sorte sorte);

// The moment as the record writes it, in UTC: "2027-01-03T15:49:02Z".
[[nodiscard]] std::string texteMoment(std::time_t instant);

// An entry as it is read back: its line, and its cart lines for a sale.
[[nodiscard]] std::string encoderEntree(const EntreeVentes& entree);

[[nodiscard]] std::string encoderVente(const Caisse& caisse, std::time_t instant,
                                       const Vente& vente, const Mouvement& mouvement);
// The `numero`th change of a manager's save, from 1: its identifier is the session's and that
// number.
[[nodiscard]] std::string encoderChangement(const Caisse& caisse, std::time_t instant,
                                            std::size_t numero, const OperationClient& operation,
                                            const Mouvement& mouvement);

class Assembleur;

// Reads the record's bytes as they come, a line at a time, holding one sale at most.
class LecteurVentes {
  public:
    explicit LecteurVentes(ReceveurVentes& receveur);
    ~LecteurVentes();
    LecteurVentes(const LecteurVentes&) = delete;
    LecteurVentes& operator=(const LecteurVentes&) = delete;
    void lire(std::string_view octets);
    // The record has ended.
    void finir();

  private:
    void finirLigne();
    std::unique_ptr<Assembleur> assembleur_;
    std::string ligne_;
    bool tropLongue_ = false;
    std::size_t numero_ = 1;
};

// Reads the record from `source` a line at a time, holding one sale at most, up to `limite`
// bytes: what lies beyond was added after the reading began.
void lireVentes(SourceOctets& source, std::uint64_t limite, ReceveurVentes& receveur);

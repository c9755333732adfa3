#pragma once

#include <string_view>

#include "app/entrepot.hpp"
#include "app/plateforme/terminal.hpp"

// Ends the store's session however the dialogue ends, its end of input included, so that no
// lock outlives the session that took it.
class FinDeSession {
  public:
    explicit FinDeSession(Entrepot& entrepot) : entrepot_(entrepot) {}
    FinDeSession(const FinDeSession&) = delete;
    FinDeSession& operator=(const FinDeSession&) = delete;
    ~FinDeSession() { entrepot_.fermer(); }

  private:
    Entrepot& entrepot_;
};

// A wait for the data, said once it has lasted a second.
class AttenteSignalee final : public Attente {
  public:
    explicit AttenteSignalee(Terminal& t) : t_(t) {}
    void attendreDonnees() override;

  private:
    Terminal& t_;
};

// What the store did, told to the user on standard error, in the words of the data files.

// Why a session may not reach its data.
void signalerAcces(Terminal& t, const Acces& acces);
// A table that could not be loaded, or did not fit. `enLignes` ends each message with a line
// end, for a copy, which prints nothing else after them; the dialogues print them as they are.
void signalerChargement(Terminal& t, Donnee donnee, const Chargement& chargement,
                        bool enLignes = false);

// A save that failed, or the backups it kept: everything to say before its success lines.
// `plusieurs`: the save of several files, which says so when it replaced none of them.
void signalerEcriture(Terminal& t, const Ecriture& ecriture, bool plusieurs);
// After the success lines of a save: that the disk did not confirm it.
void signalerSynchro(Terminal& t, const Ecriture& ecriture);

// Everything a client session's save has to say, before the goodbye.
void signalerSauvegardeCagnotte(Terminal& t, const SauvegardeCagnotte& sauvegarde,
                                int32_t numClient);
// Everything a manager's save has to say before its success lines.
void signalerSauvegardeResponsable(Terminal& t, const SauvegardeResponsable& sauvegarde);

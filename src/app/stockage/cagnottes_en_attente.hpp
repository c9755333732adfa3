#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/plateforme/disque.hpp"
#include "app/vente.hpp"

// Kiosk saves that the base did not take, kept on the till until its next session sends them:
// one file each in en-attente/ of the working folder, written aside, synced and renamed in
// place like the data files. Each names its session and its save's number, under which the
// base applies it at most once, and holds the sale that the save adds to the record.

inline constexpr const char* DOSSIER_EN_ATTENTE = "en-attente";

struct CagnotteEnAttente {
    std::string session;
    int64_t numero = 0;
    int32_t numClient = 0;
    float depart = 0;
    float final = 0;
    std::optional<EntreeVentes> vente;
};

// Keeps `cagnotte` on the disk; 0, or the errno of the step that failed, when nothing is kept.
[[nodiscard]] int garderCagnotte(Disque& disque, const CagnotteEnAttente& cagnotte);
// The kept ones, oldest first by name; none when the folder is missing. A file that is not one
// the program wrote is left alone.
[[nodiscard]] std::vector<CagnotteEnAttente> cagnottesGardees(Disque& disque);
// Forgets one that the base has taken or refused for good.
void oublierCagnotte(Disque& disque, const CagnotteEnAttente& cagnotte);

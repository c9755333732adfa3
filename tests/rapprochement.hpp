#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>

#include "app/core_logic/chiffres_ventes.hpp"
#include "app/stockage/format_ventes.hpp"
#include "app/stockage/formats.hpp"

// The record against the client file, as a shop would check it: for each client, the kitty
// before its first record plus the differences of its records, in order, is the kitty the file
// holds (0 for a client no longer there); and each record starts from where the one before
// left that kitty.
struct Rapprochement final : ReceveurVentes {
    void entree(const EntreeVentes& e) override {
        const Centimes avant = centimes(e.mouvement.avant);
        const Centimes apres = centimes(e.mouvement.apres);
        if (const auto d = derniere.find(e.numClient); d != derniere.end() && d->second != avant) {
            ++ruptures;
        }
        depart.try_emplace(e.numClient, avant);
        differences[e.numClient] += apres - avant;
        derniere[e.numClient] = apres;
        (e.sorte == EntreeVentes::Sorte::vente ? ventes : changements) += 1;
    }
    void illisible(std::size_t) override { ++illisibles; }

    std::map<int32_t, Centimes> depart, differences, derniere;
    int64_t ventes = 0, changements = 0, ruptures = 0, illisibles = 0;
};

[[nodiscard]] inline Rapprochement rapprocher(const std::string& ventes,
                                              const std::string& fichierClients) {
    Rapprochement r;
    SourceMemoire source(ventes);
    lireVentes(source, ventes.size(), r);
    TableClients clients{};
    clients.nb = decoder(fichierClients, clients, CAPACITE_TABLE).lignes();
    EXPECT_EQ(r.illisibles, 0);
    EXPECT_EQ(r.ruptures, 0);
    for (const auto& [numero, difference] : r.differences) {
        const int32_t ligne = premiereLigneAvec(clients.numClient, clients.nb, numero);
        const Centimes stockee = ligne < 0 ? 0 : centimes(clients.cagnotte[rang(ligne)]);
        EXPECT_EQ(r.depart[numero] + difference, stockee) << "client " << numero;
    }
    return r;
}

#pragma once

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "tirage.hpp"

// The rounds of kiosks and a manager that the several-terminals tests run on each engine. Each
// round the manager adds a client and an article, suspends or reactivates a client no kiosk
// serves, and removes what an earlier round added; each kiosk serves a client of its own, who
// buys and may take from the kitty.

inline constexpr int NB_CLIENTS = 10;
inline const std::string MENU = "Vous choisissez: ";

// What the data must hold: the test's own account of every session's changes.
struct Attendu {
    std::vector<int> cagnottes = std::vector<int>(NB_CLIENTS + 1, 0);  // whole euros
    std::vector<int> etats = std::vector<int>(NB_CLIENTS + 1, 0);
    std::optional<int> ajoute;  // the round whose client and article the manager added last

    [[nodiscard]] std::string clients() const {
        std::string texte;
        for (int numero = 1; numero <= NB_CLIENTS; ++numero) {
            const auto i = static_cast<std::size_t>(numero);
            texte += ligneClient(numero, cagnottes[i], etats[i]);
        }
        if (ajoute) texte += ligneClient(100 + *ajoute, 0, 0);
        return texte;
    }
    [[nodiscard]] std::string articles() const {
        std::string texte = ligneArticle(1, "10.00");
        if (ajoute) texte += ligneArticle(1000 + *ajoute, "1.00");
        return texte;
    }
};

// What one session types up to its menu, how many menus it shows by then, and what it types to
// quit; for a kiosk, its client and what its save adds to the kitty.
struct Seance {
    std::string saisie;
    int menus = 0;
    std::string quitter;
    int numero = 0;  // 0 for the manager
    int difference = 0;
};

struct Tour {
    int numero = 0;
    int suspendu = 0;  // the client whose state the manager changes
    Seance responsable;
    std::vector<Seance> kiosques;
};

// Draws round `numero` from `attendu`, with 1 to `kiosquesMax` kiosks.
inline Tour tirerTour(Tirage& tirage, const Attendu& attendu, int numero, int kiosquesMax) {
    Tour tour;
    tour.numero = numero;
    std::vector<int> numeros(NB_CLIENTS);
    for (int i = 0; i < NB_CLIENTS; ++i)
        numeros[static_cast<std::size_t>(i)] = i + 1;
    std::shuffle(numeros.begin(), numeros.end(), tirage.hasard);
    const auto nbKiosques = static_cast<std::size_t>(tirage(1, kiosquesMax));
    // A client no kiosk serves this round, so that every kiosk knows whether its kitty may pay.
    tour.suspendu = numeros[nbKiosques];

    Seance& responsable = tour.responsable;
    responsable.saisie = "1\nboutique\n3\n" + std::to_string(100 + numero) + "\n5\n" +
                         std::to_string(tour.suspendu) + "\n1\n8\n" +
                         std::to_string(1000 + numero) + "\n1\n1\n1\n";
    responsable.menus = 4;
    if (attendu.ajoute) {
        responsable.saisie += "4\n" + std::to_string(100 + *attendu.ajoute) + "\n1\n9\n" +
                              std::to_string(1000 + *attendu.ajoute) + "\n";
        responsable.menus += 2;
    }
    responsable.quitter = "14\n";
    for (std::size_t i = 0; i < nbKiosques; ++i) {
        Seance kiosque;
        kiosque.numero = numeros[i];
        const int quantite = tirage(1, 5);  // each unit costs 10.00 and credits 1.00
        int deduction = 0;
        kiosque.quitter = "9\n";
        if (attendu.etats[static_cast<std::size_t>(kiosque.numero)] == 0) {
            deduction = tirage(0, quantite);
            kiosque.quitter += deduction == 0 ? "0\n" : "1\n" + std::to_string(deduction) + "\n";
        }
        kiosque.difference = quantite - deduction;
        kiosque.saisie = "2\n" + std::to_string(kiosque.numero) + "\n0\n1000\n1000\n3\n1\n" +
                         std::to_string(quantite) + "\n";
        kiosque.menus = 2;
        tour.kiosques.push_back(kiosque);
    }
    return tour;
}

// What a session's save changes in `attendu`, once it is made.
inline void enregistrer(Attendu& attendu, const Tour& tour, const Seance& seance) {
    if (seance.numero == 0) {
        attendu.etats[static_cast<std::size_t>(tour.suspendu)] ^= 1;
        attendu.ajoute = tour.numero;
    } else {
        attendu.cagnottes[static_cast<std::size_t>(seance.numero)] += seance.difference;
    }
}

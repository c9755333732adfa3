#pragma once

#include <array>

// Where the shop's data lives, relative to the working folder.

inline constexpr const char* DOSSIER_DONNEES = "donnee";
inline constexpr const char* CHEMIN_ARTICLES = "donnee/articles.txt";
inline constexpr const char* CHEMIN_CLIENTS = "donnee/client.txt";
inline constexpr const char* CHEMIN_REDUCTIONS = "donnee/promotion.txt";
inline constexpr const char* CHEMIN_MDP = "donnee/mdp.txt";
// Every file a save replaces, and with them their backups NAME.bak: nothing else in donnee/ is
// ever renamed or removed.
inline constexpr std::array<const char*, 4> FICHIERS_DONNEES = {CHEMIN_ARTICLES, CHEMIN_CLIENTS,
                                                                CHEMIN_REDUCTIONS, CHEMIN_MDP};
// Names the files of a save of several files while it replaces them.
inline constexpr const char* CHEMIN_JOURNAL = "donnee/.journal";
// Holds no data: sessions lock its bytes, one for the manager and one for each client number.
inline constexpr const char* CHEMIN_VERROUS = "donnee/.verrous";

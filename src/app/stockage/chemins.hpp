#pragma once

// Where the shop's data lives, relative to the working folder.

inline constexpr const char* DOSSIER_DONNEES = "donnee";
inline constexpr const char* CHEMIN_ARTICLES = "donnee/articles.txt";
inline constexpr const char* CHEMIN_CLIENTS = "donnee/client.txt";
inline constexpr const char* CHEMIN_REDUCTIONS = "donnee/promotion.txt";
inline constexpr const char* CHEMIN_MDP = "donnee/mdp.txt";
// Names the files of a save of several files while it replaces them.
inline constexpr const char* CHEMIN_JOURNAL = "donnee/.journal";
// Holds no data: sessions lock its bytes, one for the manager and one for each client number.
inline constexpr const char* CHEMIN_VERROUS = "donnee/.verrous";

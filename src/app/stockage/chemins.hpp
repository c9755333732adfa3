#pragma once

// Where the shop's data lives, relative to the working folder; each data file's path is in its
// description.

inline constexpr const char* DOSSIER_DONNEES = "donnee";
// Names the files of a save of several files while it replaces them.
inline constexpr const char* CHEMIN_JOURNAL = "donnee/.journal";
// Holds no data: sessions lock its bytes, one for the manager and one for each client number.
inline constexpr const char* CHEMIN_VERROUS = "donnee/.verrous";

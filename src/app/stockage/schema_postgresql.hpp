#pragma once

#include "app/entrepot.hpp"
#include "app/stockage/connexion_postgresql.hpp"

// The program's tables in the base, made from the descriptions of the data, and the version of
// their layout.

// Whether the base on `connexion` holds the program's tables in the layout this version reads;
// an empty base gets them. The reason otherwise: another program's tables, another version's.
[[nodiscard]] Acces verifierSchema(ConnexionPostgresql& connexion);

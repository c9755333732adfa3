#pragma once

#include "app/entrepot.hpp"
#include "app/stockage/connexion_postgresql.hpp"

// The program's tables in the base, made from the descriptions of the data, and the version of
// their layout.

// Whether the base on `connexion` holds the program's tables in the layout this version reads;
// an empty base gets them. The reason otherwise: another program's tables, another version's.
[[nodiscard]] Acces verifierSchema(ConnexionPostgresql& connexion);

// The statement whose answer tells the layout, to go at the head of a session's first batch.
[[nodiscard]] const char* requeteSchema();
// The same check from `lue`, the answer to requeteSchema: made on `connexion` only when the
// tables are to be made, which asks the batch again.
[[nodiscard]] Acces verifierSchema(ConnexionPostgresql& connexion, const Reponse& lue);

#pragma once

#include <cstdint>

#include "app/entrepot.hpp"
#include "app/stockage/connexion_postgresql.hpp"

// The program's tables in the base, made from the descriptions of the data, and the version of
// their layout.

// The places a session holds, each under a key pair of the server's advisory locks, which the
// server drops with the connection that held them: the manager's (CLE_RESPONSABLE, 0) and a
// client's (CLE_CLIENT, number). The server keeps them apart for each database.
inline constexpr int32_t CLE_RESPONSABLE = 0x626f7501;
inline constexpr int32_t CLE_CLIENT = 0x626f7502;

// How long a place stays its session's once the connection that held it is gone: longer than a
// server's restart or a cut link takes to heal, short enough that a till that vanished does not
// keep a client from being served for long.
inline constexpr int MINUTES_DE_GRACE = 3;

// Whether the base on `connexion` holds the program's tables in the layout this version reads;
// an empty base gets them. The reason otherwise: another program's tables, another version's.
[[nodiscard]] Acces verifierSchema(ConnexionPostgresql& connexion);

// The statement whose answer tells the layout, to go at the head of a session's first batch.
[[nodiscard]] const char* requeteSchema();
// The same check from `lue`, the answer to requeteSchema: made on `connexion` only when the
// tables are to be made, which asks the batch again.
[[nodiscard]] Acces verifierSchema(ConnexionPostgresql& connexion, const Reponse& lue);
// Whether `lue` tells tables of an earlier version, which the check gives what this one adds.
[[nodiscard]] bool formatAnterieur(const Reponse& lue);

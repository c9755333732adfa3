#include "app/stockage/schema_postgresql.hpp"

#include <cstring>
#include <optional>
#include <string>

#include "app/plateforme/format.hpp"
#include "app/stockage/formats.hpp"
#include "app/stockage/registre_postgresql.hpp"

namespace {

// The layout of the tables below. A later version that changes it reads this number to know
// what it migrates from: 1 had no record of the sales.
constexpr int32_t VERSION_SCHEMA = 2;
constexpr int32_t VERSION_SANS_REGISTRE = 1;

// The first key of the advisory lock that makes the tables; the second is 0.
constexpr int32_t CLE_SCHEMA = 0x626f7503;

constexpr const char* SQLSTATE_TABLE_ABSENTE = "42P01";
constexpr const char* SQLSTATE_COLONNE_ABSENTE = "42703";

const char* const AUTRE_PROGRAMME =
    "elle contient déjà des tables d'un autre programme ; la boutique n'utilise qu'une base vide "
    "ou la sienne";

const char* typeSql(Sorte sorte) {
    switch (sorte) {
        case Sorte::entier:
            return "integer";
        case Sorte::montant:
            return "numeric";
        case Sorte::mot:
            break;
    }
    return "bytea";
}

// One table for each datum. A table's rows keep the order of its file through `ordre`; a number
// repeated, as a hand-edited file may hold, is kept. Amounts are the exact "%.2f" text the
// program wrote. A unique record is the one row whose key `seul` is true.
std::string tableDe(const Description& d) {
    std::string sql = std::string("CREATE TABLE ") + d.tableSql + " (\n";
    sql += d.forme == Forme::unique ? "    seul boolean PRIMARY KEY DEFAULT true CHECK (seul)"
                                    : "    ordre bigint PRIMARY KEY";
    for (const DescriptionColonne& colonne : d.colonnes)
        sql += std::string(",\n    ") + colonne.sql + " " + typeSql(colonne.sorte) + " NOT NULL";
    sql += "\n);\n";
    if (d.secret) sql += std::string("REVOKE ALL ON ") + d.tableSql + " FROM PUBLIC;\n";
    return sql;
}

// `enregistrements` holds each open session's last save number, written by that save's own
// transaction: a save tried again after its answer was lost finds there whether its commit
// happened.
std::string schema() {
    std::string sql =
        "CREATE TABLE schema_boutique (\n"
        "    programme text NOT NULL,\n"
        "    version integer NOT NULL\n"
        ");\n";
    for (const Description& d : DESCRIPTIONS)
        if (d.forme != Forme::journal) sql += tableDe(d);
    sql += schemaRegistre();
    sql +=
        "CREATE TABLE enregistrements (\n"
        "    session text PRIMARY KEY,\n"
        "    numero bigint NOT NULL,\n"
        "    moment timestamptz NOT NULL DEFAULT now()\n"
        ");\n";
    return sql;
}

Acces creerSchema(ConnexionPostgresql& connexion) {
    const auto echec = [&](const Reponse& r) {
        connexion.executerFixe("ROLLBACK");
        return refusBase(r.message);
    };
    Reponse r = connexion.executerFixe("BEGIN");
    if (!r.ok()) return refusBase(r.message);
    // Two programs starting on the same empty base: the second waits, then finds the tables.
    const std::string cle = texteChamp(CLE_SCHEMA);
    r = connexion.executer("SELECT pg_advisory_xact_lock($1::integer, 0)", {cle.c_str()});
    if (!r.ok()) return echec(r);
    r = connexion.executer(
        "SELECT pg_catalog.to_regclass('schema_boutique') IS NOT NULL, EXISTS ("
        "SELECT 1 FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON "
        "n.oid = c.relnamespace WHERE n.nspname = pg_catalog.current_schema() AND "
        "c.relkind IN ('r', 'p', 'v', 'm', 'f', 'S'))");
    if (!r.ok()) return echec(r);
    const bool faites = r.valeur(0, 0)[0] == 't';
    const bool autres = r.valeur(0, 1)[0] == 't';
    if (faites || autres) {
        connexion.executerFixe("ROLLBACK");
        return faites ? verifierSchema(connexion) : refusBase(AUTRE_PROGRAMME);
    }
    r = connexion.executerFixe(schema().c_str());
    if (!r.ok()) return echec(r);
    const std::string version = texteChamp(VERSION_SCHEMA);
    r = connexion.executer("INSERT INTO schema_boutique (programme, version) VALUES ($1, $2)",
                           {NOM_PROGRAMME, version.c_str()});
    if (!r.ok()) return echec(r);
    r = connexion.executerFixe("COMMIT");
    if (!r.ok()) return refusBase(r.message);
    return {};
}

// Adds the record to the tables of a base that has none, once, whichever program comes first.
Acces ajouterRegistre(ConnexionPostgresql& connexion) {
    const auto echec = [&](const Reponse& r) {
        connexion.executerFixe("ROLLBACK");
        return refusBase(r.message);
    };
    Reponse r = connexion.executerFixe("BEGIN");
    if (!r.ok()) return refusBase(r.message);
    const std::string cle = texteChamp(CLE_SCHEMA);
    r = connexion.executer("SELECT pg_advisory_xact_lock($1::integer, 0)", {cle.c_str()});
    if (!r.ok()) return echec(r);
    const std::string ancienne = texteChamp(VERSION_SANS_REGISTRE);
    const std::string nouvelle = texteChamp(VERSION_SCHEMA);
    r = connexion.executer(
        "UPDATE schema_boutique SET version = $2 WHERE version = $1 RETURNING true",
        {ancienne.c_str(), nouvelle.c_str()});
    if (!r.ok()) return echec(r);
    if (r.lignes() > 0) {
        r = connexion.executerFixe(schemaRegistre().c_str());
        if (!r.ok()) return echec(r);
    }
    r = connexion.executerFixe("COMMIT");
    if (!r.ok()) return refusBase(r.message);
    return {};
}

}  // namespace

const char* requeteSchema() {
    return "SELECT programme, version FROM schema_boutique";
}

Acces verifierSchema(ConnexionPostgresql& connexion) {
    return verifierSchema(connexion, connexion.executer(requeteSchema()));
}

Acces verifierSchema(ConnexionPostgresql& connexion, const Reponse& r) {
    if (!r.ok()) {
        if (r.etat == SQLSTATE_TABLE_ABSENTE) return creerSchema(connexion);
        if (r.etat != SQLSTATE_COLONNE_ABSENTE) return refusBase(r.message);
    }
    if (!r.ok() || r.lignes() == 0 || std::strcmp(r.valeur(0, 0), NOM_PROGRAMME) != 0) {
        return refusBase(AUTRE_PROGRAMME);
    }
    const std::optional<int32_t> version = champSeul<int32_t>(r.valeur(0, 1));
    if (version == VERSION_SANS_REGISTRE) return ajouterRegistre(connexion);
    if (version != VERSION_SCHEMA) {
        return refusBase(formater(
            "ses tables sont au format %s, que cette version de la boutique ne lit pas (elle lit "
            "le format %d)",
            r.valeur(0, 1), VERSION_SCHEMA));
    }
    return {};
}

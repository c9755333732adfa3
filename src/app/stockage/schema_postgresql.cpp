#include "app/stockage/schema_postgresql.hpp"

#include <cstring>
#include <optional>
#include <string>

#include "app/plateforme/format.hpp"
#include "app/stockage/formats.hpp"
#include "app/stockage/registre_postgresql.hpp"
#include "app/stockage/tables_postgresql.hpp"

namespace {

// The layout of the tables below. A later version that changes it reads this number to know
// what it migrates from: 1 had no record of the sales, 2 neither the roles' functions nor the
// leases nor the outcome of a save.
constexpr int32_t VERSION_SCHEMA = 3;
constexpr int32_t VERSION_SANS_REGISTRE = 1;
constexpr int32_t VERSION_SANS_ROLES = 2;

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
std::string schemaVersion2() {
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

// What a kiosk may do without the rights to read the password or write a table: functions that
// run with their owner's rights and do only that. A kiosk's save merges its kitty with the row
// as it stands, as the files' merge does, in the same single-precision arithmetic and rounding,
// so that both engines store the same text: the row's balance when untouched since the session
// took it, the row's plus the session's difference otherwise, refused when that would take the
// row lower and below zero; its outcome is kept with its number, for a retry to find.
constexpr const char* FONCTIONS =
    "ALTER TABLE enregistrements ADD COLUMN issue text;\n"
    // A place held by a session, whatever becomes of its connections: kept from the others while
    // a connection holds its advisory lock, and for the grace period from when one first saw
    // none hold it; the session itself takes it back on a new connection.
    "CREATE TABLE baux (\n"
    "    cle integer NOT NULL,\n"
    "    numero integer NOT NULL,\n"
    "    session text NOT NULL,\n"
    "    perdu timestamptz,\n"
    "    PRIMARY KEY (cle, numero)\n"
    ");\n"
    // A session that holds places says it lives by an advisory lock of its own, keyed by its
    // identifier, that the server drops with the connection holding it. Keyed by the session and
    // not the place, a lock that the server keeps for a dead connection of an ended session
    // keeps nothing from anyone.
    "CREATE FUNCTION boutique_cle(session text) RETURNS bigint LANGUAGE sql IMMUTABLE AS\n"
    "$fonction$ SELECT ('x' || substr(session, 1, 16))::bit(64)::bigint $fonction$;\n"
    "CREATE FUNCTION boutique_tenu(session text) RETURNS boolean LANGUAGE sql STABLE\n"
    "SET search_path FROM CURRENT AS $fonction$\n"
    "SELECT EXISTS (SELECT FROM pg_catalog.pg_locks l WHERE l.locktype = 'advisory'\n"
    "    AND l.granted AND l.objsubid = 1 AND l.database = (SELECT d.oid FROM\n"
    "    pg_catalog.pg_database d WHERE d.datname = pg_catalog.current_database())\n"
    "    AND l.classid = ((boutique_cle(session) >> 32) & 4294967295)::oid\n"
    "    AND l.objid = (boutique_cle(session) & 4294967295)::oid)\n"
    "$fonction$;\n"
    // Taken back (`reprise`), a place is the session's only if it was still its own.
    "CREATE FUNCTION boutique_prendre(cle integer, numero integer, session text,\n"
    "    reprise boolean DEFAULT false)\n"
    "RETURNS boolean LANGUAGE plpgsql SECURITY DEFINER SET search_path FROM CURRENT AS\n"
    "$fonction$\n"
    "DECLARE\n"
    "    bail baux%ROWTYPE;\n"
    "BEGIN\n"
    // Shared, so that a new connection takes it even while the server still runs the session's
    // old one: when that one ends, the new one goes on saying that the session lives.
    "    PERFORM pg_catalog.pg_try_advisory_lock_shared(boutique_cle(session));\n"
    // Each call notes the places whose sessions are gone, so that their grace starts soon after.
    "    UPDATE baux b SET perdu = now() WHERE b.perdu IS NULL AND NOT boutique_tenu(b.session);\n"
    // Two sessions asking for one place: the second finds what the first did.
    "    PERFORM pg_catalog.pg_advisory_xact_lock(cle, numero);\n"
    "    SELECT * INTO bail FROM baux b WHERE b.cle = boutique_prendre.cle\n"
    "        AND b.numero = boutique_prendre.numero;\n"
    "    IF FOUND AND bail.session = boutique_prendre.session THEN\n"
    "        UPDATE baux b SET perdu = CASE WHEN boutique_tenu(b.session) THEN NULL\n"
    "            ELSE coalesce(b.perdu, now()) END WHERE b.cle = bail.cle AND b.numero = "
    "bail.numero;\n"
    "        RETURN true;\n"
    "    END IF;\n"
    "    IF reprise THEN RETURN false; END IF;\n"
    "    IF FOUND AND (boutique_tenu(bail.session)\n"
    "            OR coalesce(bail.perdu > now() - interval '@GRACE@ minutes', true)) THEN\n"
    "        UPDATE baux b SET perdu = coalesce(b.perdu, now()) WHERE b.cle = bail.cle\n"
    "            AND b.numero = bail.numero AND NOT boutique_tenu(b.session);\n"
    "        RETURN false;\n"
    "    END IF;\n"
    "    INSERT INTO baux AS b VALUES (cle, numero, session, NULL)\n"
    "        ON CONFLICT ON CONSTRAINT baux_pkey DO UPDATE SET session = excluded.session,\n"
    "        perdu = NULL;\n"
    "    RETURN true;\n"
    "END\n"
    "$fonction$;\n"
    // A session's places given back: one, or all of them when `cle` is NULL.
    "CREATE FUNCTION boutique_rendre(session text, cle integer DEFAULT NULL,\n"
    "    numero integer DEFAULT NULL) RETURNS void LANGUAGE sql SECURITY DEFINER\n"
    "SET search_path FROM CURRENT AS $fonction$\n"
    "DELETE FROM baux b WHERE b.session = boutique_rendre.session\n"
    "    AND (boutique_rendre.cle IS NULL OR (b.cle = boutique_rendre.cle\n"
    "    AND b.numero = boutique_rendre.numero))\n"
    "$fonction$;\n"
    // For the manager: a place whose holder will not come back, given up before its grace ends.
    "CREATE FUNCTION boutique_liberer(cle integer, numero integer) RETURNS text\n"
    "LANGUAGE plpgsql SET search_path FROM CURRENT AS $fonction$\n"
    "BEGIN\n"
    "    DELETE FROM baux b WHERE b.cle = boutique_liberer.cle\n"
    "        AND b.numero = boutique_liberer.numero AND NOT boutique_tenu(b.session);\n"
    "    IF FOUND THEN RETURN 'liberee'; END IF;\n"
    "    RETURN CASE WHEN EXISTS (SELECT FROM baux b WHERE b.cle = boutique_liberer.cle\n"
    "        AND b.numero = boutique_liberer.numero) THEN 'tenue' ELSE 'libre' END;\n"
    "END\n"
    "$fonction$;\n"
    // The typed word shifted by each shift from 0 to 25, the only ones a Caesar shift makes: the
    // check needs no answer before it, and the till learns nothing of the stored word or shift.
    "CREATE FUNCTION boutique_mot_de_passe_est(chiffres bytea[], OUT lu boolean,\n"
    "    OUT juste boolean) LANGUAGE sql STABLE SECURITY DEFINER SET search_path FROM CURRENT AS\n"
    "$fonction$ SELECT EXISTS (SELECT FROM mot_de_passe), coalesce((SELECT mot =\n"
    "    chiffres[((decalage % 26) + 26) % 26 + 1] FROM mot_de_passe), false) $fonction$;\n"
    "CREATE FUNCTION boutique_cagnotte(session text, numero bigint, client integer,\n"
    "    depart real, final real, OUT neuf boolean, OUT resultat text, OUT ailleurs boolean,\n"
    "    OUT avant numeric, OUT apres numeric)\n"
    "LANGUAGE plpgsql SECURITY DEFINER SET search_path FROM CURRENT AS $fonction$\n"
    "DECLARE\n"
    "    fait bigint;\n"
    "    ligne bigint;\n"
    "    courante real;\n"
    "    nouvelle double precision;\n"
    "    centimes double precision;\n"
    "    doublements integer := 0;\n"
    "BEGIN\n"
    "    INSERT INTO enregistrements AS e (session, numero) VALUES (boutique_cagnotte.session, 0)\n"
    "        ON CONFLICT ON CONSTRAINT enregistrements_pkey DO NOTHING;\n"
    "    SELECT e.numero, e.issue INTO fait, resultat FROM enregistrements e\n"
    "        WHERE e.session = boutique_cagnotte.session FOR UPDATE;\n"
    "    neuf := fait < boutique_cagnotte.numero;\n"
    // The client's place lost meanwhile: another session may have served the client.
    "    ailleurs := NOT EXISTS (SELECT FROM baux b WHERE b.cle = @CLE_CLIENT@\n"
    "        AND b.numero = client AND b.session = boutique_cagnotte.session);\n"
    "    IF NOT neuf THEN RETURN; END IF;\n"
    "    LOCK TABLE clients IN EXCLUSIVE MODE;\n"
    "    SELECT c.ordre, c.cagnotte::real, c.cagnotte INTO ligne, courante, avant\n"
    "        FROM (SELECT * FROM clients ORDER BY ordre LIMIT 100) c\n"
    "        WHERE c.num_client = client ORDER BY c.ordre LIMIT 1;\n"
    "    IF NOT FOUND THEN\n"
    "        resultat := 'client_absent';\n"
    "    ELSE\n"
    "        nouvelle := CASE WHEN courante = depart THEN final::float8\n"
    "            ELSE courante::float8 + (final::float8 - depart::float8) END;\n"
    // At or past this, or NaN, the float is not finite; below the smallest normal float, the
    // server refuses the conversion that the C one rounds, and rounding is done by hand.
    "        IF NOT abs(nouvelle) < 3.4028235677973366e38 THEN\n"
    "            resultat := 'non_finie';\n"
    "        ELSE\n"
    "            IF abs(nouvelle) < 1.1754943508222875e-38 THEN\n"
    "                nouvelle := round(nouvelle * 2::float8 ^ 149) * 2::float8 ^ (-149);\n"
    "            END IF;\n"
    "            nouvelle := nouvelle::real;\n"
    "            IF nouvelle < 0 AND nouvelle < courante THEN\n"
    "                resultat := 'negative';\n"
    "            ELSE\n"
    // "%.2f": the exact hundredfold rounded half to even, an integer that halving keeps within
    // bigint and doubling restores exactly.
    "                centimes := round(nouvelle * 100);\n"
    "                WHILE abs(centimes) >= 2::float8 ^ 62 LOOP\n"
    "                    centimes := centimes / 2;\n"
    "                    doublements := doublements + 1;\n"
    "                END LOOP;\n"
    "                apres := round(centimes::bigint * 2::numeric ^ doublements * 0.01, 2);\n"
    "                UPDATE clients SET cagnotte = apres WHERE ordre = ligne;\n"
    "                resultat := 'enregistree';\n"
    "            END IF;\n"
    "        END IF;\n"
    "    END IF;\n"
    "    apres := coalesce(apres, avant);\n"
    "    UPDATE enregistrements e SET numero = boutique_cagnotte.numero, issue = resultat,\n"
    "        moment = now() WHERE e.session = boutique_cagnotte.session;\n"
    "END\n"
    "$fonction$;\n"
    "REVOKE ALL ON FUNCTION boutique_mot_de_passe_est(bytea[]),\n"
    "    boutique_cagnotte(text, bigint, integer, real, real), boutique_tenu(text),\n"
    "    boutique_prendre(integer, integer, text, boolean), boutique_rendre(text, integer,\n"
    "    integer),\n"
    "    boutique_liberer(integer, integer) FROM PUBLIC;\n";

// FONCTIONS with the constants it names.
std::string fonctions() {
    std::string sql = FONCTIONS;
    const auto remplacer = [&](const std::string& nom, const std::string& valeur) {
        for (std::size_t i = sql.find(nom); i != std::string::npos; i = sql.find(nom, i))
            sql.replace(i, nom.size(), valeur);
    };
    remplacer("@CLE_CLIENT@", texteChamp(CLE_CLIENT));
    remplacer("@GRACE@", texteChamp(MINUTES_DE_GRACE));
    return sql;
}

// The rights of the shop's two other roles, named after the base: NAME_responsable may do all
// a manager does, NAME_borne only read the catalogue, the clients and the reductions and call
// the functions. A role made after the tables gets them from its owner's CALL boutique_droits().
std::string droits() {
    return std::string(
               "CREATE PROCEDURE boutique_droits() LANGUAGE plpgsql SET search_path FROM CURRENT "
               "AS $procedure$\n"
               "DECLARE\n"
               "    responsable text := current_database() || '_responsable';\n"
               "    borne text := current_database() || '_borne';\n"
               "    fonctions text := 'boutique_mot_de_passe_est(bytea[]), "
               "boutique_cagnotte(text, bigint, integer, real, real), boutique_prendre(integer, "
               "integer, text, boolean), boutique_rendre(text, integer, integer)';\n"
               "BEGIN\n"
               "    IF EXISTS (SELECT FROM pg_catalog.pg_roles WHERE rolname = responsable) THEN\n"
               "        EXECUTE format('GRANT SELECT ON schema_boutique TO %I', responsable);\n"
               "        EXECUTE format('GRANT SELECT, INSERT, UPDATE, DELETE ON ") +
           tablesSql() +
           ", enregistrements TO %I', responsable);\n"
           "        EXECUTE format('GRANT SELECT, INSERT ON ventes, lignes_ventes, "
           "changements_clients TO %I', responsable);\n"
           "        EXECUTE format('GRANT USAGE, SELECT ON SEQUENCE registre_ordre TO %I', "
           "responsable);\n"
           "        EXECUTE format('GRANT EXECUTE ON FUNCTION %s, boutique_tenu(text), "
           "boutique_liberer(integer, integer) TO %I', fonctions, responsable);\n"
           "        EXECUTE format('GRANT SELECT, DELETE ON baux TO %I', responsable);\n"
           "    END IF;\n"
           "    IF EXISTS (SELECT FROM pg_catalog.pg_roles WHERE rolname = borne) THEN\n"
           "        EXECUTE format('GRANT SELECT ON schema_boutique, " +
           tablesSql(Forme::table) +
           " TO %I', borne);\n"
           "        EXECUTE format('GRANT EXECUTE ON FUNCTION %s TO %I', fonctions, borne);\n"
           // A kiosk records its sale in its save's statement.
           "        EXECUTE format('GRANT INSERT, SELECT (ordre, identifiant) ON ventes TO %I', "
           "borne);\n"
           "        EXECUTE format('GRANT INSERT ON lignes_ventes TO %I', borne);\n"
           "        EXECUTE format('GRANT USAGE ON SEQUENCE registre_ordre TO %I', borne);\n"
           "    END IF;\n"
           "END\n"
           "$procedure$;\n"
           "CALL boutique_droits();\n";
}

// What version 3 adds to version 2, and the number it then has.
std::string ajoutsVersion3() {
    return fonctions() + droits() +
           "UPDATE schema_boutique SET version = 3 WHERE programme = 'boutique';\n";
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
    r = connexion.executerFixe(schemaVersion2().c_str());
    if (!r.ok()) return echec(r);
    const std::string version = texteChamp(VERSION_SANS_ROLES);
    r = connexion.executer("INSERT INTO schema_boutique (programme, version) VALUES ($1, $2)",
                           {NOM_PROGRAMME, version.c_str()});
    if (!r.ok()) return echec(r);
    r = connexion.executerFixe(ajoutsVersion3().c_str());
    if (!r.ok()) return echec(r);
    r = connexion.executerFixe("COMMIT");
    if (!r.ok()) return refusBase(r.message);
    return {};
}

// A base of an earlier version given what the later ones add, by its owner, once: the first
// till of this version that its owner starts.
Acces migrer(ConnexionPostgresql& connexion, int32_t depuis) {
    const auto refus = [&](const std::string& message) {
        connexion.executerFixe("ROLLBACK");
        return refusBase(formater("ses tables sont au format %d, que seul leur propriétaire peut "
                                  "passer au format %d : ",
                                  depuis, VERSION_SCHEMA) +
                         message);
    };
    Reponse r = connexion.executerFixe("BEGIN");
    if (!r.ok()) return refusBase(r.message);
    const std::string cle = texteChamp(CLE_SCHEMA);
    r = connexion.executer("SELECT pg_advisory_xact_lock($1::integer, 0)", {cle.c_str()});
    if (r.ok()) r = connexion.executerFixe("SELECT version FROM schema_boutique");
    if (!r.ok()) return refus(r.message);
    // Another program may have done it meanwhile.
    const std::optional<int32_t> version = champSeul<int32_t>(r.valeur(0, 0));
    if (version == VERSION_SANS_REGISTRE) {
        r = connexion.executerFixe(schemaRegistre().c_str());
        if (!r.ok()) return refus(r.message);
    }
    if (version == VERSION_SANS_REGISTRE || version == VERSION_SANS_ROLES) {
        r = connexion.executerFixe(ajoutsVersion3().c_str());
        if (!r.ok()) return refus(r.message);
    }
    r = connexion.executerFixe("COMMIT");
    if (!r.ok()) return refus(r.message);
    return {};
}

}  // namespace

bool formatAnterieur(const Reponse& lue) {
    if (lue.lignes() == 0) return false;
    const std::optional<int32_t> version = champSeul<int32_t>(lue.valeur(0, 1));
    return version == VERSION_SANS_REGISTRE || version == VERSION_SANS_ROLES;
}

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
    if (version == VERSION_SANS_REGISTRE || version == VERSION_SANS_ROLES) {
        return migrer(connexion, *version);
    }
    if (version != VERSION_SCHEMA) {
        return refusBase(formater(
            "ses tables sont au format %s, que cette version de la boutique ne lit pas (elle lit "
            "le format %d)",
            r.valeur(0, 1), VERSION_SCHEMA));
    }
    return {};
}

#include "app/stockage/tables_postgresql.hpp"

#include <libpq-fe.h>

#include <array>

std::string tablesSql(std::optional<Forme> forme) {
    std::string liste;
    for (const Description& d : DESCRIPTIONS) {
        if (forme ? d.forme != *forme : d.forme == Forme::journal) continue;
        if (!liste.empty()) liste += ", ";
        liste += d.tableSql;
    }
    return liste;
}

std::string requeteLecture(const Description& d, bool avecOrdre) {
    std::string sql = avecOrdre ? "SELECT ordre" : "SELECT ";
    for (std::size_t j = 0; j < d.colonnes.size(); ++j) {
        if (avecOrdre || j > 0) sql += ", ";
        sql += d.colonnes[j].sql;
    }
    sql += std::string(" FROM ") + d.tableSql;
    if (d.forme != Forme::unique) sql += " ORDER BY ordre LIMIT $1";
    return sql;
}

Reponse insererTableaux(ConnexionPostgresql& connexion, const Description& d, const char* suite,
                        const std::vector<std::string>& tableaux) {
    std::string noms;
    std::string champs;
    std::string parametres;
    for (std::size_t j = 0; j < d.colonnes.size(); ++j) {
        noms += std::string(d.colonnes[j].sql) + ", ";
        champs += std::string(", u.") + d.colonnes[j].sql;
        parametres += std::string(j > 0 ? ", " : "") + "$" + std::to_string(j + 2) +
                      "::" + typeTableauSql(d.colonnes[j].sorte);
    }
    const std::string sql =
        std::string("INSERT INTO ") + d.tableSql + " (ordre, " + noms.substr(0, noms.size() - 2) +
        ") SELECT coalesce($1::bigint - cardinality($2::" + typeTableauSql(d.colonnes[0].sorte) +
        "), 0) + u.i - 1" + champs + " FROM unnest(" + parametres + ") WITH ORDINALITY AS u(" +
        noms + "i)";
    std::vector<const char*> valeurs = {suite};
    for (const std::string& tableau : tableaux)
        valeurs.push_back(tableau.c_str());
    return connexion.executer(sql.c_str(), valeurs);
}

const char* typeTableauSql(Sorte sorte) {
    return sorte == Sorte::montant ? "numeric[]" : "integer[]";
}

std::string tableauTextes(const std::vector<std::optional<std::string>>& textes) {
    std::string tableau = "{";
    for (const std::optional<std::string>& texte : textes) {
        if (tableau.size() > 1) tableau += ',';
        tableau += texte ? *texte : "NULL";
    }
    return tableau + '}';
}

std::string remplacementSql(const Description& d, const std::string& suite,
                            const std::string& nombre, const std::string& source,
                            const std::string& champs, const std::string& jointure,
                            bool rendreMontants) {
    const std::string t = d.tableSql;
    const std::string avant = "(" + suite + "::bigint IS NULL OR ordre < " + suite + "::bigint)";
    std::string noms;
    for (const DescriptionColonne& colonne : d.colonnes)
        noms += std::string(noms.empty() ? "" : ", ") + colonne.sql;
    return t + "_bornes AS (SELECT min(ordre) AS premier, max(ordre) AS dernier FROM " + t +
           " WHERE " + avant + "), " + t + "_retirees AS (DELETE FROM " + t +
           " WHERE EXISTS (SELECT FROM numero) AND " + avant + " RETURNING ordre" +
           (rendreMontants ? ", cagnotte" : "") + "), " + t + "_ajoutees AS (INSERT INTO " + t +
           " (ordre, " + noms + ") SELECT CASE WHEN " + suite +
           "::bigint IS NULL THEN coalesce(b.dernier, -1) + u.i ELSE coalesce(b.premier, " + suite +
           "::bigint) - " + nombre + " + u.i - 1 END, " + champs + " FROM " + t + "_bornes b, " +
           source + jointure + " WHERE EXISTS (SELECT FROM numero))";
}

Requete requeteEcritureMotDePasse(const MotDePasseStocke& mdp) {
    // The word's bytes go as they are.
    return {
        "INSERT INTO mot_de_passe (mot, decalage) VALUES ($1, $2) ON CONFLICT (seul) DO UPDATE "
        "SET mot = excluded.mot, decalage = excluded.decalage",
        {mdp.mot, texteChamp(mdp.decalage)},
        {1, 0}};
}

Reponse ecrireMotDePasse(ConnexionPostgresql& connexion, const MotDePasseStocke& mdp) {
    const Requete requete = requeteEcritureMotDePasse(mdp);
    const std::array<const char*, 2> valeurs = {requete.valeurs[0]->c_str(),
                                                requete.valeurs[1]->c_str()};
    const std::array<int, 2> longueurs = {static_cast<int>(requete.valeurs[0]->size()), 0};
    return connexion.executerOctets(requete.sql.c_str(), valeurs, longueurs, requete.binaires);
}

std::optional<MotDePasseStocke> motDePasseDe(const Reponse& reponse) {
    if (reponse.lignes() == 0) return std::nullopt;
    std::size_t taille = 0;
    unsigned char* octets =
        PQunescapeBytea(reinterpret_cast<const unsigned char*>(reponse.valeur(0, 0)), &taille);
    if (octets == nullptr) return std::nullopt;
    std::string mot(reinterpret_cast<const char*>(octets), taille);
    PQfreemem(octets);
    const std::optional<int32_t> decalage = champSeul<int32_t>(reponse.valeur(0, 1));
    if (!motStockable(mot) || !decalage) return std::nullopt;
    return MotDePasseStocke{std::move(mot), *decalage};
}

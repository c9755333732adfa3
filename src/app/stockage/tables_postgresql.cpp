#include "app/stockage/tables_postgresql.hpp"

#include <libpq-fe.h>

#include <array>

namespace {

const char* typeTableau(Sorte sorte) {
    return sorte == Sorte::montant ? "numeric[]" : "integer[]";
}

}  // namespace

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
                      "::" + typeTableau(d.colonnes[j].sorte);
    }
    const std::string sql =
        std::string("INSERT INTO ") + d.tableSql + " (ordre, " + noms.substr(0, noms.size() - 2) +
        ") SELECT coalesce($1::bigint - cardinality($2::" + typeTableau(d.colonnes[0].sorte) +
        "), 0) + u.i - 1" + champs + " FROM unnest(" + parametres + ") WITH ORDINALITY AS u(" +
        noms + "i)";
    std::vector<const char*> valeurs = {suite};
    for (const std::string& tableau : tableaux)
        valeurs.push_back(tableau.c_str());
    return connexion.executer(sql.c_str(), valeurs);
}

Reponse ordreDeLaLigne(ConnexionPostgresql& connexion, Donnee donnee, int32_t rang,
                       std::optional<std::string>& ordre) {
    const std::string sql = std::string("SELECT ordre FROM ") + description(donnee).tableSql +
                            " ORDER BY ordre OFFSET $1 LIMIT 1";
    const std::string decalage = texteChamp(rang);
    Reponse r = connexion.executer(sql.c_str(), {decalage.c_str()});
    ordre.reset();
    if (r.lignes() > 0) ordre = r.valeur(0, 0);
    return r;
}

Reponse ecrireMotDePasse(ConnexionPostgresql& connexion, const MotDePasseStocke& mdp) {
    const std::string decalage = texteChamp(mdp.decalage);
    const std::array<const char*, 2> valeurs = {mdp.mot.data(), decalage.c_str()};
    const std::array<int, 2> longueurs = {static_cast<int>(mdp.mot.size()), 0};
    const std::array<int, 2> binaires = {1, 0};  // the word's bytes as they are
    return connexion.executerOctets(
        "INSERT INTO mot_de_passe (mot, decalage) VALUES ($1, $2) ON CONFLICT (seul) DO UPDATE "
        "SET mot = excluded.mot, decalage = excluded.decalage",
        valeurs, longueurs, binaires);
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

// The options, read before any dialogue: for each command line, the exit status, the stream that
// answers and its first line, and nothing on the other stream.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "outils.hpp"

namespace fs = std::filesystem;

namespace {

// Without a line end, find gives npos and the whole text comes back; an empty stream gives an
// empty line.
std::string premiereLigneDuTexte(const std::string& texte) {
    return texte.substr(0, texte.find('\n'));
}

// One table drives the whole test: the cases common to both builds, then those of the build at
// hand, each run as a process of its own and checked by the same loop.
TEST(LigneDeCommande, StatutFluxEtPremiereLigne) {
    DossierDeTravail dossier;  // its own donnee/ stays empty: only -C reaches the sample data
    // The space and the apostrophe in the name check on the way that a folder goes through as one
    // argument, unsplit and unquoted.
    const fs::path magasin = dossier.chemin() / "magasin d'essai";
    fs::create_directory(magasin);
    // The target does not exist yet, so the copy creates donnee/ and puts the sample's files
    // straight into it.
    fs::copy(BOUTIQUE_EXEMPLE, magasin / "donnee");
    // Never created, so it serves both as a folder that is not there and, with "/sauvegarde"
    // added, as one whose parent is not there.
    const std::string absent = (dossier.chemin() / "absent").string();
    const std::string aide = "Utilisation : boutique [-C DOSSIER] [-B CONNINFO] [--caisse NOM]";
    // The leading line end is part of the text looked for: finding it proves that the advice
    // starts a line of its own, after the message.
    const std::string conseil = "\nEssayez « boutique --help » pour en savoir plus.\n";
    // No server listens there: what the program says shows where it looked for the data.
    const std::string nullePart = "host=/nulle/part port=1";
    // A host that starts with a slash is, for libpq, a folder of Unix sockets, and the port ends
    // the socket's name: /nulle/part and 1 give /nulle/part/.s.PGSQL.1. The path in the message
    // thus tells which setting the program followed.
    const std::string injoignable =
        "Impossible de joindre la base : connection to server on socket "
        "\"/nulle/part/.s.PGSQL.1\" failed: No such file or directory";
    const std::string sansPostgresql = "boutique : cette version a été construite sans PostgreSQL";
    using Environnement = std::map<std::string, std::string>;

    // What to run, then what to expect. The status is 0 for a success, 2 for a command line that
    // cannot be carried out, and 1 for a run that was understood but failed, such as a wrong
    // password or a server out of reach.
    struct Cas {
        std::vector<std::string> arguments;
        std::string saisie;
        int statut;
        // True when the answer is expected on standard error; the other stream is then standard
        // output, and the reverse when false.
        bool surErreurs;
        std::string premiere;
        // Looked for anywhere in the answer. Left empty it is found at once, and so asks for
        // nothing.
        std::string aussi;  // further text the answering stream holds
        std::string autre;  // the other stream's first line; empty when it must stay silent
        Environnement environnement;
    };
    // These hold with or without PostgreSQL, even those that give -B: they are refused with status
    // 2 before a connection is tried, so the unreachable server never shows. An unknown option is
    // named as typed, and "-xh" stops at x before h can ask for the help. After "--", "-h" is a
    // plain argument. 2020-02-30 is no date, a period may not run backwards, and 65 letters are
    // one more than a till's name may have. A password prompt ends without a line end, so what
    // follows it on the same stream joins its first line.
    std::vector<Cas> cas = {
        {{"--help"}, "", 0, false, aide, "\n  2  erreur dans la ligne de commande", "", {}},
        {{"--help"},
         "",
         0,
         false,
         aide,
         "\n      --importer=DOSSIER copier DOSSIER/donnee/",
         "",
         {}},
        {{"-h"}, "", 0, false, aide, "", "", {}},
        {{"--version"}, "", 0, false, "boutique " BOUTIQUE_VERSION, "", "", {}},
        {{"--inconnue"}, "", 2, true, "boutique : option inconnue « --inconnue »", conseil, "", {}},
        {{"-xh"}, "", 2, true, "boutique : option inconnue « -x »", conseil, "", {}},
        {{"--help=3"},
         "",
         2,
         true,
         "boutique : l'option « --help » ne prend pas de valeur",
         conseil,
         "",
         {}},
        // An abbreviation is named by the option it stands for.
        {{"--vers=1"},
         "",
         2,
         true,
         "boutique : l'option « --version » ne prend pas de valeur",
         conseil,
         "",
         {}},
        {{"--inconnue=1"},
         "",
         2,
         true,
         "boutique : option inconnue « --inconnue=1 »",
         conseil,
         "",
         {}},
        {{"fichier"}, "", 2, true, "boutique : argument inattendu « fichier »", conseil, "", {}},
        {{"--", "-h"}, "", 2, true, "boutique : argument inattendu « -h »", conseil, "", {}},
        {{"-C"}, "", 2, true, "boutique : il manque le dossier après « -C »", conseil, "", {}},
        {{"-B"}, "", 2, true, "boutique : il manque la base après « -B »", conseil, "", {}},
        {{"--imp"},
         "",
         2,
         true,
         "boutique : il manque le dossier après « --imp »",
         conseil,
         "",
         {}},
        // A copy has no data without a base to copy to or from.
        {{"--importer", magasin.string()},
         "",
         2,
         true,
         "boutique : « --importer » demande une base : -B CONNINFO ou BOUTIQUE_BASE",
         conseil,
         "",
         {}},
        {{"--exporter", magasin.string(), "-B", nullePart, "--importer", magasin.string()},
         "",
         2,
         true,
         "boutique : les options « --importer » et « --exporter » ne vont pas ensemble",
         conseil,
         "",
         {}},
        {{"--liberer", "3", "--importer", magasin.string()},
         "",
         2,
         true,
         "boutique : les options « --liberer » et « --importer » ne vont pas ensemble",
         conseil,
         "",
         {}},
        {{"--liberer", "3"},
         "",
         2,
         true,
         "boutique : « --liberer » demande une base : -B CONNINFO ou BOUTIQUE_BASE",
         conseil,
         "",
         {}},
        {{"-B", nullePart, "--liberer", "3x"},
         "",
         2,
         true,
         "boutique : « --liberer » rend un numéro de client ou « responsable », pas « 3x »",
         conseil,
         "",
         {}},
        {{"-B", nullePart, "--liberer"},
         "",
         2,
         true,
         "boutique : il manque le numéro du client ou « responsable » après « --liberer »",
         conseil,
         "",
         {}},
        // The sample's password opens the manager interface: the program read the data there.
        {{"-C", magasin.string()},
         "1\nboutique\n",
         0,
         false,
         "Choix de l'interface: ",
         "Mot de passe correct",
         "",
         {}},
        {{"--dossier", absent},
         "1\nboutique\n",
         2,
         true,
         "boutique : impossible d'aller dans le dossier « " + absent + " » : il n'existe pas",
         "",
         "",
         {}},
        // The figures: the password on standard error, the figures alone on standard output.
        {{"-C", magasin.string(), "--ventes", "2020-01-01..2020-01-31"},
         "boutique\n",
         0,
         false,
         "Aucun passage en caisse du 2020-01-01 au 2020-01-31.",
         "",
         "Entrer le mot de passe responsable : ",
         {}},
        {{"-C", magasin.string(), "--cagnotte=3", "--format=csv"},
         "boutique\n",
         0,
         false,
         "moment;caisse;evenement;avant;apres",
         "\n;;cagnotte enregistrée;;40,00\n",
         "Entrer le mot de passe responsable : ",
         {}},
        {{"-C", magasin.string(), "--ventes"},
         "faux\n",
         1,
         true,
         "Entrer le mot de passe responsable : "
         "+--------------------------------------------------+",
         "Mot de passe incorrect",
         "",
         {}},
        {{"--ventes", "2020-02-30"},
         "",
         2,
         true,
         "boutique : la période « 2020-02-30 » ne convient pas : AAAA-MM-JJ ou "
         "AAAA-MM-JJ..AAAA-MM-JJ",
         conseil,
         "",
         {}},
        {{"--ventes", "2020-02-02..2020-02-01"},
         "",
         2,
         true,
         "boutique : la période « 2020-02-02..2020-02-01 » ne convient pas : AAAA-MM-JJ ou "
         "AAAA-MM-JJ..AAAA-MM-JJ",
         conseil,
         "",
         {}},
        {{"--ventes", "--cagnotte", "1"},
         "",
         2,
         true,
         "boutique : les options « --ventes » et « --cagnotte » ne vont pas ensemble",
         conseil,
         "",
         {}},
        {{"--cagnotte", "-1"},
         "",
         2,
         true,
         "boutique : le numéro de client « -1 » ne convient pas",
         conseil,
         "",
         {}},
        {{"--format=csv"},
         "",
         2,
         true,
         "boutique : « --format » ne sert qu'avec « --ventes » ou « --cagnotte »",
         conseil,
         "",
         {}},
        {{"--ventes", "--format=tableur"},
         "",
         2,
         true,
         "boutique : le format « tableur » n'existe pas : texte ou csv",
         conseil,
         "",
         {}},
        {{"--caisse", "caisse 1"},
         "",
         2,
         true,
         "boutique : le nom de caisse « caisse 1 » ne convient pas : un seul mot, sans espace, "
         "de 64 octets au plus",
         conseil,
         "",
         {}},
        // The variable names the till when the option does not.
        {{},
         "",
         2,
         true,
         "boutique : le nom de caisse « " + std::string(65, 'x') +
             " » ne convient pas : un seul "
             "mot, sans espace, de 64 octets au plus",
         conseil,
         "",
         {{"BOUTIQUE_CAISSE", std::string(65, 'x')}}},
    };
#ifdef BOUTIQUE_AVEC_POSTGRESQL
    // Nearly all of these fail to connect, and pass only if the message names /nulle/part: a
    // setting read from the wrong place would name another socket or none. The last two expect 2
    // and not 1, which shows that the folder is checked before the server is called.
    const std::vector<Cas> base = {
        {{"-B", nullePart}, "2\n", 1, true, injoignable, "", "", {}},
        {{"--base=" + nullePart}, "2\n", 1, true, injoignable, "", "", {}},
        // Said at once, before the interface is chosen, and not as if a password file were
        // missing.
        {{"-B", nullePart}, "1\nboutique\n", 1, true, injoignable, "", "", {}},
        // With a base, -C only sets the working folder: the sample's files are not read.
        {{"-C", magasin.string(), "-B", nullePart}, "2\n", 1, true, injoignable, "", "", {}},
        {{}, "2\n", 1, true, injoignable, "", "", {{"BOUTIQUE_BASE", nullePart}}},
        // The option wins over the variable.
        {{"-B", nullePart},
         "2\n",
         1,
         true,
         injoignable,
         "",
         "",
         {{"BOUTIQUE_BASE", "host=/ailleurs port=2"}}},
        // Empty, the option or the variable leaves the server to libpq's own variables.
        {{"-B", ""},
         "2\n",
         1,
         true,
         injoignable,
         "",
         "",
         {{"PGHOST", "/nulle/part"}, {"PGPORT", "1"}}},
        {{},
         "2\n",
         1,
         true,
         injoignable,
         "",
         "",
         {{"BOUTIQUE_BASE", ""}, {"PGHOST", "/nulle/part"}, {"PGPORT", "1"}}},
        {{"-B", nullePart, "--importer", magasin.string()},
         "",
         1,
         true,
         injoignable,
         "\nboutique : rien n'a été importé\n",
         "",
         {}},
        {{"--exporter", (dossier.chemin() / "sauvegarde").string()},
         "",
         1,
         true,
         injoignable,
         "\nboutique : rien n'a été exporté\n",
         "",
         {{"BOUTIQUE_BASE", nullePart}}},
        {{"-B", nullePart, "--importer", absent},
         "",
         2,
         true,
         "boutique : impossible d'aller dans le dossier « " + absent + " » : il n'existe pas",
         "",
         "",
         {}},
        {{"-B", nullePart, "--exporter", absent + "/sauvegarde"},
         "",
         2,
         true,
         "boutique : impossible de créer le dossier « " + absent +
             "/sauvegarde » : le dossier qui doit le contenir n'existe pas",
         "",
         "",
         {}},
    };
#else
    // The same ways of asking for a base, by short option, long option or variable, when no base
    // can be opened. Status 2 sets this apart from the 1 of a server that does not answer.
    const std::vector<Cas> base = {
        {{"-B", nullePart}, "2\n", 2, true, sansPostgresql, "", "", {}},
        {{"-C", magasin.string(), "--base", ""}, "2\n", 2, true, sansPostgresql, "", "", {}},
        {{"--importer", magasin.string()},
         "",
         2,
         true,
         sansPostgresql,
         "",
         "",
         {{"BOUTIQUE_BASE", nullePart}}},
        // Set, even empty, the variable asks for a base.
        {{}, "2\n", 2, true, sansPostgresql, "", "", {{"BOUTIQUE_BASE", ""}}},
    };
#endif
    // After this the loop no longer needs to know which build it runs in.
    cas.insert(cas.end(), base.begin(), base.end());
    for (const Cas& c : cas) {
        // All the cases run in the same folder, so one that wrote there would change what the next
        // ones find.
        const Execution e =
            lancerProgramme(dossier.chemin(), c.saisie,
                            {.arguments = c.arguments, .environnement = c.environnement});
        // From here the checks speak of the answering stream and the other one, and no longer of
        // output and errors.
        const std::string& reponse = c.surErreurs ? e.erreurs : e.sortie;
        const std::string& autre = c.surErreurs ? e.sortie : e.erreurs;
        // The case written out as one would type it, such as BOUTIQUE_BASE='host=/nulle/part
        // port=1' boutique -C DOSSIER. All the cases fail at the same lines of the loop, so this
        // text is what tells them apart. It is only for reading: a quote inside a value is not
        // escaped.
        std::string ligne;
        for (const auto& [nom, valeur] : c.environnement)
            ligne += nom + "='" + valeur + "' ";
        ligne += "boutique";
        for (const std::string& argument : c.arguments)
            ligne += " " + argument;
        // These checks do not stop the loop, so one wrong case does not hide those after it.
        EXPECT_EQ(e.statut, c.statut) << ligne;
        EXPECT_EQ(premiereLigneDuTexte(reponse), c.premiere) << ligne;
        // On failure the whole answer is shown too, since the text may be there with another
        // wording.
        EXPECT_NE(reponse.find(c.aussi), std::string::npos) << ligne << "\n" << reponse;
        if (c.autre.empty()) {
            // The whole stream is compared, not its first line: a stream that began with an empty
            // line would otherwise pass for a silent one.
            EXPECT_EQ(autre, "") << ligne;
        } else {
            // Only the first line counts here, which for the figures is the password's prompt.
            EXPECT_EQ(premiereLigneDuTexte(autre), c.autre) << ligne;
        }
        // The build without PostgreSQL says it in one line, and nothing more.
        if (c.premiere == sansPostgresql) {
            // No case expects this text when PostgreSQL is built in, so the check then never runs.
            EXPECT_EQ(reponse, sansPostgresql + "\n") << ligne;
        }
    }
}

}  // namespace

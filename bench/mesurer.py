#!/usr/bin/env python3
"""Speed benchmark: scripted client and manager sessions of 10,000 menu operations each,
run through the real program with piped input and output to a file, beside the I/O floor
(bench/plancher) reading the same input and writing as many bytes.

Each run of a session is followed by a run of the floor, and compared to it. Prints, for each
session: the median of these ratios for wall time and peak memory, with their spread (lowest
and highest ratio) over the runs, and checks that every run wrote exactly the output expected
of its session.

With --base, each run is also made on a PostgreSQL database of its own, into which the program
imported the same data first (not timed), and compared to the run on the files: the session is
the same, only the engine differs. The server is the one whose conninfo --base gives, on a role
that may create databases; .ci/postgresql starts a throwaway one and sets BOUTIQUE_TEST_BASE,
which --base alone takes.

With --binaire-fichiers, a kiosk's short session on the files and --version are also timed
alternately with the program built without the PostgreSQL engine. Last, 64 kiosks run at once
for 8 s on one data folder, each serving its own client again and again (and, with --base, on
one base): the session times and how evenly the data lock served them. Their folder is on the
disk of the program's build folder, not in TMPDIR, so that the saves wait for a real disk."""

import argparse
import hashlib
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

OPERATIONS = 10_000
NB_ARTICLES = 50
NB_CLIENTS = 60


def donnees(dossier, nb_clients=NB_CLIENTS):
    os.makedirs(os.path.join(dossier, "donnee"), exist_ok=True)
    with open(os.path.join(dossier, "donnee", "articles.txt"), "w") as f:
        for ref in range(1, NB_ARTICLES + 1):
            f.write("\t %d\t  %.2f\t %.2f\t %.2f\n" % (ref, 0.5 + ref % 7, 1.0 + ref % 5, 2.0 + ref))
    with open(os.path.join(dossier, "donnee", "client.txt"), "w") as f:
        for num in range(1, nb_clients + 1):
            f.write("%d %.2f %d\n" % (num, num * 1.5, num % 2))
    with open(os.path.join(dossier, "donnee", "promotion.txt"), "w") as f:
        for ref in range(1, 6):
            f.write("%d\t%d\n" % (ref, 10))
    with open(os.path.join(dossier, "donnee", "mdp.txt"), "w") as f:
        f.write("erxwltxh 3")  # "boutique", shifted by 3


def session_client():
    lignes = ["2", "2", "0", "100000", "100000"]  # client 2, no budget, roomy vehicle
    ops = 0
    for i in range(10):  # a cart of ten lines to work on
        lignes += ["3", str(1 + i), str(1 + i % 4)]
        ops += 1
    i = 0
    while ops < OPERATIONS:
        ref = 1 + (i * 7) % NB_ARTICLES
        cycle = [["3", str(ref), str(1 + i % 9)],  # add a line
                 ["5", str(1 + i % 10), str(1 + i % 6)],  # change a quantity
                 ["4", str(ref)],  # remove the line just added
                 ["1"],  # recap
                 ["2"]]  # catalogue listing
        for operation in cycle:
            if ops == OPERATIONS:
                break
            lignes += operation
            ops += 1
        i += 1
    lignes += ["9", "0"]  # quit, no deduction
    return "\n".join(lignes) + "\n", ops


def session_responsable():
    lignes = ["1", "boutique"]
    ops = 0
    i = 0
    while ops < OPERATIONS:
        num = str(1000 + i)
        ref = str(1000 + i)
        cycle = [["3", num], ["1", num], ["5", num, "1"], ["4", num, "1"], ["2"],
                 ["8", ref, "1.5", "2", "9.99"], ["6", ref], ["10", ref, "2", "3", "10.5"],
                 ["11", ref, "20"], ["12", ref], ["9", ref], ["7"]]
        for operation in cycle:
            if ops == OPERATIONS:
                break
            lignes += operation
            ops += 1
        i += 1
    lignes += ["14"]
    return "\n".join(lignes) + "\n", ops


# SHA-256 of the standard output each session must write, on the data that donnees() makes.
# Only a deliberate change of the sessions, the data or the program's messages may change them.
EMPREINTES = {
    "client": "c990da39a8ee6d764479e25b5d2cdd32fcabd0e76c7e1d00775b5fb9f38a4463",
    "responsable": "c21f2c224d04a569f4c338ed4e332ce74cf6edca3cffb0ae6cb34b615e6d7380",
}

ESSAIS_MINIMUM = 9


class Base:
    """A new empty database for each run, on the server whose conninfo is given; the later of two
    keywords wins in a conninfo, so the run's dbname goes at the end."""

    def __init__(self, serveur):
        self.serveur = serveur
        self.nom = "mesure_%d" % os.getpid()

    def sql(self, requete):
        environnement = dict(os.environ, PGOPTIONS="-c client_min_messages=warning")
        subprocess.run(["psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", "-d", self.serveur, "-c",
                        requete], check=True, stdout=subprocess.DEVNULL, env=environnement)

    def nouvelle(self):
        self.sql('DROP DATABASE IF EXISTS "%s" WITH (FORCE)' % self.nom)
        self.sql('CREATE DATABASE "%s" TEMPLATE template0' % self.nom)
        return "%s dbname='%s'" % (self.serveur, self.nom)

    def fin(self):
        self.sql('DROP DATABASE IF EXISTS "%s" WITH (FORCE)' % self.nom)


BORNES = 64
DUREE_BORNES = 8.0


def session_borne(num):
    """A kiosk's short session: its own client, one line, paid without deduction."""
    return "2\n%d\n0\n100000\n100000\n3\n1\n1\n9\n0\n" % num


def centile(valeurs, p):
    rangees = sorted(valeurs)
    return rangees[min(len(rangees) - 1, int(p * len(rangees)))]


def mesurer_bornes(binaire, base):
    """BORNES kiosks at once on the same data, each serving its own client again and again for
    DUREE_BORNES seconds: the median and 99th centile of a session's time, and the fewest and
    most sessions a kiosk made, which tell whether the data lock serves its waiters in turn."""
    with tempfile.TemporaryDirectory(prefix="bornes-", dir=os.path.dirname(binaire)) as dossier:
        durees = faire_tourner_bornes(binaire, dossier, base)
    toutes = [d for borne_durees in durees for d in borne_durees]
    nombres = [len(d) for d in durees]
    print("%-18s %d bornes  %4.1f s  session p50 %6.1f ms  p99 %6.1f ms  max %6.1f ms  "
          "sessions par borne %d – %d (%.0f %%)"
          % ("bornes" + (" (base)" if base is not None else ""), BORNES, DUREE_BORNES,
             statistics.median(toutes) * 1000, centile(toutes, 0.99) * 1000, max(toutes) * 1000,
             min(nombres), max(nombres), 100.0 * min(nombres) / max(nombres)))


def faire_tourner_bornes(binaire, dossier, base):
    """Each kiosk's session times, in s."""
    donnees(dossier, BORNES)
    commande = [binaire]
    if base is not None:
        commande += ["--base", base.nouvelle()]
        subprocess.run(commande + ["--importer", dossier], check=True, stdout=subprocess.DEVNULL)
    durees = [[] for _ in range(BORNES)]
    fin = time.monotonic() + DUREE_BORNES

    def borne(i):
        entree = session_borne(i + 1).encode()
        while time.monotonic() < fin:
            debut = time.monotonic()
            resultat = subprocess.run(commande, input=entree, cwd=dossier,
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            if resultat.returncode != 0:
                sys.exit("une borne a échoué (%d)" % resultat.returncode)
            durees[i].append(time.monotonic() - debut)

    fils = [threading.Thread(target=borne, args=(i,)) for i in range(BORNES)]
    for f in fils:
        f.start()
    for f in fils:
        f.join()
    return durees


def mesurer_demarrage(binaire, binaire_fichiers, chronometre, essais, travail):
    """A kiosk's short session on the files and --version, run alternately by the program built
    with the PostgreSQL engine and by the one built without: the engine must cost a session on
    the files nothing. Medians of 10 × essais runs each, in ms."""
    dossier = os.path.join(travail, "demarrage")
    shutil.rmtree(dossier, ignore_errors=True)
    donnees(dossier)
    entree = os.path.join(travail, "demarrage.entree")
    with open(entree, "w") as f:
        f.write(session_borne(2))
    vide = os.path.join(travail, "vide.entree")
    open(vide, "w").close()
    sortie = os.path.join(travail, "demarrage.sortie")
    temps = {}
    for _ in range(10 * essais):
        for nom, commande, saisie in (("borne", [], entree), ("--version", ["--version"], vide)):
            for sorte, b in (("moteur", binaire), ("fichiers", binaire_fichiers)):
                duree, _ = executer(chronometre, [b] + commande, saisie, dossier, sortie)
                temps.setdefault((nom, sorte), []).append(duree * 1000)
    for nom in ("borne", "--version"):
        avec = statistics.median(temps[(nom, "moteur")])
        sans = statistics.median(temps[(nom, "fichiers")])
        print("%-18s avec le moteur %6.2f ms  sans le moteur %6.2f ms  rapport %4.2f"
              % (nom + " (fichiers)", avec, sans, avec / sans))


def executer(chronometre, commande, entree, dossier, sortie):
    """Wall time (s) and peak resident memory (KB) of one run."""
    resultat = subprocess.run([chronometre, entree, sortie, dossier] + commande,
                              capture_output=True, text=True)
    if resultat.returncode != 0:
        sys.exit("%s a échoué (%d)" % (commande[0], resultat.returncode))
    duree, memoire = resultat.stdout.split()
    return float(duree), int(memoire)


def empreinte(chemin):
    with open(chemin, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def resume(rapports):
    """The median of the ratios, then the lowest and the highest."""
    return "%5.2f (%4.2f – %4.2f)" % (statistics.median(rapports), min(rapports), max(rapports))


def verifier(nom, sortie, moteur):
    if empreinte(sortie) != EMPREINTES[nom]:
        sys.exit("%s%s : la sortie n'est plus celle attendue (SHA-256 %s)"
                 % (nom, moteur, empreinte(sortie)))


def mesurer(nom, texte, ops, binaire, plancher, chronometre, essais, travail, base):
    entree = os.path.join(travail, nom + ".entree")
    with open(entree, "w") as f:
        f.write(texte)
    sortie = os.path.join(travail, nom + ".sortie")
    temps, memoires, memoires_plancher, rapports_temps, rapports_memoire = [], [], [], [], []
    temps_base, memoires_base, rapports_base = [], [], []
    octets = 0
    for _ in range(essais):
        dossier = os.path.join(travail, nom)
        shutil.rmtree(dossier, ignore_errors=True)
        donnees(dossier)
        if base is not None:
            conninfo = base.nouvelle()
            subprocess.run([binaire, "--base", conninfo, "--importer", dossier], check=True,
                           stdout=subprocess.DEVNULL)
        duree, memoire = executer(chronometre, [binaire], entree, dossier, sortie)
        verifier(nom, sortie, "")
        if base is not None:
            duree_base, memoire_base = executer(chronometre, [binaire, "--base", conninfo],
                                                entree, dossier, sortie)
            verifier(nom, sortie, " (base)")
            temps_base.append(duree_base)
            memoires_base.append(memoire_base)
            rapports_base.append(duree_base / duree)
        octets = os.path.getsize(sortie)
        duree_plancher, memoire_plancher = executer(chronometre, [plancher, str(octets)], entree,
                                                    dossier, sortie + ".plancher")
        temps.append(duree)
        memoires.append(memoire)
        memoires_plancher.append(memoire_plancher)
        rapports_temps.append(duree / duree_plancher)
        rapports_memoire.append(memoire / memoire_plancher)
    t = statistics.median(temps)
    print("%-18s %6d ops  %8.0f ops/s  %6.1f ms  temps / plancher %s  "
          "mémoire / plancher %s  (%d Ko / %d Ko)  sortie %d octets conforme"
          % (nom, ops, ops / t, t * 1000, resume(rapports_temps), resume(rapports_memoire),
             statistics.median(memoires), statistics.median(memoires_plancher), octets))
    if base is not None:
        t_base = statistics.median(temps_base)
        print("%-18s %6d ops  %8.0f ops/s  %6.1f ms  temps / fichiers %s  (%d Ko)  "
              "sortie conforme"
              % (nom + " (base)", ops, ops / t_base, t_base * 1000, resume(rapports_base),
                 statistics.median(memoires_base)))


def main():
    parametres = argparse.ArgumentParser(description=__doc__)
    parametres.add_argument("--binaire", required=True)
    parametres.add_argument("--binaire-fichiers",
                            help="le programme construit sans le moteur PostgreSQL, à comparer")
    parametres.add_argument("--plancher", required=True)
    parametres.add_argument("--chronometre", required=True)
    parametres.add_argument("--essais", type=int, default=11)
    parametres.add_argument("--base", nargs="?", const=os.environ.get("BOUTIQUE_TEST_BASE", ""),
                            metavar="CONNINFO",
                            help="mesurer aussi sur PostgreSQL (par défaut BOUTIQUE_TEST_BASE)")
    args = parametres.parse_args()
    if args.essais < ESSAIS_MINIMUM:
        parametres.error("au moins %d essais, pour que l'écart dise quelque chose"
                         % ESSAIS_MINIMUM)
    if args.base == "":
        parametres.error("--base sans CONNINFO demande BOUTIQUE_TEST_BASE : "
                         ".ci/postgresql bench/lancer --base")
    base = Base(args.base) if args.base is not None else None
    try:
        with tempfile.TemporaryDirectory(prefix="boutique-bench-") as travail:
            for nom, (texte, ops) in (("client", session_client()),
                                      ("responsable", session_responsable())):
                mesurer(nom, texte, ops, os.path.abspath(args.binaire),
                        os.path.abspath(args.plancher), os.path.abspath(args.chronometre),
                        args.essais, travail, base)
            if args.binaire_fichiers:
                mesurer_demarrage(os.path.abspath(args.binaire),
                                  os.path.abspath(args.binaire_fichiers),
                                  os.path.abspath(args.chronometre), args.essais, travail)
            mesurer_bornes(os.path.abspath(args.binaire), None)
            if base is not None:
                mesurer_bornes(os.path.abspath(args.binaire), base)
    finally:
        if base is not None:
            base.fin()


if __name__ == "__main__":
    main()

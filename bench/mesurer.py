#!/usr/bin/env python3
"""Speed benchmark: scripted client and manager sessions of 10,000 menu operations each,
run through the real program with piped input and output to a file, beside the I/O floor
(bench/plancher) reading the same input and writing as many bytes.

Each run of a session is followed by a run of the floor, and compared to it. Prints, for each
session: the median of these ratios for wall time and peak memory, with their spread (lowest
and highest ratio) over the runs, and checks that every run wrote exactly the output expected
of its session."""

import argparse
import hashlib
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
OPERATIONS = 10_000
NB_ARTICLES = 50
NB_CLIENTS = 60


def donnees(dossier):
    os.makedirs(os.path.join(dossier, "donnee"), exist_ok=True)
    with open(os.path.join(dossier, "donnee", "articles.txt"), "w") as f:
        for ref in range(1, NB_ARTICLES + 1):
            f.write("\t %d\t  %.2f\t %.2f\t %.2f\n" % (ref, 0.5 + ref % 7, 1.0 + ref % 5, 2.0 + ref))
    with open(os.path.join(dossier, "donnee", "client.txt"), "w") as f:
        for num in range(1, NB_CLIENTS + 1):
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


def mesurer(nom, texte, ops, binaire, plancher, chronometre, essais, travail):
    entree = os.path.join(travail, nom + ".entree")
    with open(entree, "w") as f:
        f.write(texte)
    sortie = os.path.join(travail, nom + ".sortie")
    temps, memoires, memoires_plancher, rapports_temps, rapports_memoire = [], [], [], [], []
    octets = 0
    for _ in range(essais):
        dossier = os.path.join(travail, nom)
        shutil.rmtree(dossier, ignore_errors=True)
        donnees(dossier)
        duree, memoire = executer(chronometre, [binaire], entree, dossier, sortie)
        if empreinte(sortie) != EMPREINTES[nom]:
            sys.exit("%s : la sortie n'est plus celle attendue (SHA-256 %s)"
                     % (nom, empreinte(sortie)))
        octets = os.path.getsize(sortie)
        duree_plancher, memoire_plancher = executer(chronometre, [plancher, str(octets)], entree,
                                                    dossier, sortie + ".plancher")
        temps.append(duree)
        memoires.append(memoire)
        memoires_plancher.append(memoire_plancher)
        rapports_temps.append(duree / duree_plancher)
        rapports_memoire.append(memoire / memoire_plancher)
    t = statistics.median(temps)
    print("%-12s %6d ops  %8.0f ops/s  %6.1f ms  temps / plancher %s  "
          "mémoire / plancher %s  (%d Ko / %d Ko)  sortie %d octets conforme"
          % (nom, ops, ops / t, t * 1000, resume(rapports_temps), resume(rapports_memoire),
             statistics.median(memoires), statistics.median(memoires_plancher), octets))


def main():
    parametres = argparse.ArgumentParser(description=__doc__)
    parametres.add_argument("--binaire", required=True)
    parametres.add_argument("--plancher", required=True)
    parametres.add_argument("--chronometre", required=True)
    parametres.add_argument("--essais", type=int, default=11)
    args = parametres.parse_args()
    if args.essais < ESSAIS_MINIMUM:
        parametres.error("au moins %d essais, pour que l'écart dise quelque chose"
                         % ESSAIS_MINIMUM)
    with tempfile.TemporaryDirectory(prefix="boutique-bench-") as travail:
        for nom, (texte, ops) in (("client", session_client()),
                                  ("responsable", session_responsable())):
            mesurer(nom, texte, ops, os.path.abspath(args.binaire), os.path.abspath(args.plancher),
                    os.path.abspath(args.chronometre), args.essais, travail)


if __name__ == "__main__":
    main()

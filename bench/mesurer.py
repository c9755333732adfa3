#!/usr/bin/env python3
"""Speed benchmark: scripted client and manager sessions of 10,000 menu operations each,
run through the real program with piped input and output to a file, beside the I/O floor
(bench/plancher) reading the same input and writing as many bytes.

Prints, as the median of several runs: operations per second, session time / floor time,
and the peak memory of both."""

import argparse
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


def executer(chronometre, commande, entree, dossier, sortie):
    """Wall time (s) and peak resident memory (KB) of one run."""
    resultat = subprocess.run([chronometre, entree, sortie, dossier] + commande,
                              capture_output=True, text=True)
    if resultat.returncode != 0:
        sys.exit("%s a échoué (%d)" % (commande[0], resultat.returncode))
    duree, memoire = resultat.stdout.split()
    return float(duree), int(memoire)


def mesurer(nom, texte, ops, binaire, plancher, chronometre, essais, travail):
    entree = os.path.join(travail, nom + ".entree")
    with open(entree, "w") as f:
        f.write(texte)
    sortie = os.path.join(travail, nom + ".sortie")
    temps, memoires, temps_plancher, memoires_plancher = [], [], [], []
    for _ in range(essais):
        dossier = os.path.join(travail, nom)
        shutil.rmtree(dossier, ignore_errors=True)
        donnees(dossier)
        duree, memoire = executer(chronometre, [binaire], entree, dossier, sortie)
        temps.append(duree)
        memoires.append(memoire)
        octets = os.path.getsize(sortie)
        duree, memoire = executer(chronometre, [plancher, str(octets)], entree, dossier,
                                  sortie + ".plancher")
        temps_plancher.append(duree)
        memoires_plancher.append(memoire)
    t = statistics.median(temps)
    tp = statistics.median(temps_plancher)
    m = statistics.median(memoires)
    mp = statistics.median(memoires_plancher)
    print("%-12s %6d ops  %9.0f ops/s  session %7.1f ms  plancher %6.1f ms  rapport %5.2f  "
          "mémoire %6d Ko / plancher %6d Ko (%4.2f)  sortie %d octets"
          % (nom, ops, ops / t, t * 1000, tp * 1000, t / tp, m, mp, m / mp, octets))


def main():
    parametres = argparse.ArgumentParser(description=__doc__)
    parametres.add_argument("--binaire", required=True)
    parametres.add_argument("--plancher", required=True)
    parametres.add_argument("--chronometre", required=True)
    parametres.add_argument("--essais", type=int, default=7)
    args = parametres.parse_args()
    with tempfile.TemporaryDirectory(prefix="boutique-bench-") as travail:
        for nom, (texte, ops) in (("client", session_client()),
                                  ("responsable", session_responsable())):
            mesurer(nom, texte, ops, os.path.abspath(args.binaire), os.path.abspath(args.plancher),
                    os.path.abspath(args.chronometre), args.essais, travail)


if __name__ == "__main__":
    main()

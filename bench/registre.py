#!/usr/bin/env python3
"""What the record of the sales costs a kiosk, side by side in one run: a short kiosk session (a
client, one article, the checkout, the save) on a folder whose record is empty, on one whose
record holds a million sales, and, with --avant, the program from before the record on the same
folder without one. The runs take turns, so that the machine's noise falls on all three alike;
prints the median wall time of each, the ratios, and the time --ventes takes to read the million
sales. The saves wait for the disk (fsync): run it where the shop's data lives, through TMPDIR."""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

MILLION = 1_000_000
SESSION = "2\n2\n0\n100\n100\n3\n1\n2\n9\n0\n"  # client 2 buys two of article 1, no deduction


def donnees(dossier, ventes):
    donnee = os.path.join(dossier, "donnee")
    os.makedirs(donnee)
    with open(os.path.join(donnee, "articles.txt"), "w") as f:
        f.write("\t 1\t  2.50\t 3.00\t 12.50\n\t 2\t  1.20\t 0.80\t 4.99\n")
    with open(os.path.join(donnee, "client.txt"), "w") as f:
        f.write("".join("%d %.2f 0\n" % (n, n * 1.5) for n in range(1, 61)))
    with open(os.path.join(donnee, "mdp.txt"), "w") as f:
        f.write("erxwltxh 3")
    if ventes is None:
        return
    with open(os.path.join(donnee, "ventes.txt"), "w") as f:
        for i in range(ventes):
            ident = "%032x" % i
            f.write("vente %s 2027-01-02T10:00:00Z borne-%d 2 0.00 2.50 1 1 6 25.00 0.00 2.50 "
                    "25.00 5.00 6.00 - 1\nligne %s 1 2 12.50 25.00\n" % (ident, i % 3, ident))


def executer(chronometre, binaire, dossier, travail, arguments=(), entree=SESSION):
    chemin = os.path.join(travail, "entree")
    with open(chemin, "w") as f:
        f.write(entree)
    sortie = os.path.join(travail, "sortie")
    resultat = subprocess.run([chronometre, chemin, sortie, dossier, binaire] + list(arguments),
                              capture_output=True, text=True)
    if resultat.returncode != 0:
        sys.exit("%s a échoué (%d)" % (binaire, resultat.returncode))
    return float(resultat.stdout.split()[0])


def main():
    p = argparse.ArgumentParser(description=__doc__)
    p.add_argument("--binaire", required=True)
    p.add_argument("--chronometre", required=True)
    p.add_argument("--avant", help="le programme d'avant le registre, pour comparer")
    p.add_argument("--essais", type=int, default=31)
    p.add_argument("--ventes", type=int, default=MILLION)
    arguments = p.parse_args()
    binaire = os.path.abspath(arguments.binaire)
    travail = tempfile.mkdtemp(prefix="boutique-registre-")
    try:
        vide = os.path.join(travail, "vide")
        plein = os.path.join(travail, "plein")
        avant = os.path.join(travail, "avant")
        donnees(vide, 0)
        donnees(plein, arguments.ventes)
        donnees(avant, None)
        cas = [("registre vide", binaire, vide), ("registre d'un million", binaire, plein)]
        if arguments.avant:
            cas.append(("avant le registre", os.path.abspath(arguments.avant), avant))
        durees = {nom: [] for nom, _, _ in cas}
        for _ in range(arguments.essais):
            for nom, programme, dossier in cas:
                durees[nom].append(executer(arguments.chronometre, programme, dossier, travail))
        medianes = {nom: statistics.median(d) for nom, d in durees.items()}
        reference = medianes["registre vide"]
        print("Session de borne (un article, passage en caisse, enregistrement), %d passages :"
              % arguments.essais)
        for nom, _, _ in cas:
            d = durees[nom]
            print("  %-24s médiane %7.2f ms (de %.2f à %.2f), rapport au registre vide %.3f"
                  % (nom, medianes[nom] * 1000, min(d) * 1000, max(d) * 1000,
                     medianes[nom] / reference))
        if arguments.avant:
            print("  avec le registre / avant : %.3f"
                  % (reference / medianes["avant le registre"]))
        lecture = [executer(arguments.chronometre, binaire, plein, travail,
                            ["--ventes", "2027-01-01..2027-01-31"], "boutique\n")
                   for _ in range(3)]
        print("--ventes sur %d ventes : médiane %.2f s" % (arguments.ventes,
                                                          statistics.median(lecture)))
    finally:
        shutil.rmtree(travail, ignore_errors=True)


if __name__ == "__main__":
    main()

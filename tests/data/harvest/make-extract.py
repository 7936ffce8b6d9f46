#!/usr/bin/env python3
"""Writes the harvest tests' gazetteer extract and, computed from it on its own,
the output file the harvest must write for each country (default template).

Country QZ has more than 200 towns under "b" and under "ba", so its search
refines twice ("b*" -> "ba*" -> "baa*" ... "baz*"); QY is small.
Run from this folder: ./make-extract.py
"""
import random
import unicodedata

rng = random.Random(7)
rows = []  # (id, name, lat, lon, country, admin1, elevation, dem)
next_id = 100000


def number(x):
    text = f"{x:.5f}".rstrip("0").rstrip(".")
    return "0" if text in ("-0", "") else text


def add(name, country, admin1):
    global next_id
    next_id += rng.randint(1, 50)
    lat = number(rng.uniform(-60, 70))
    lon = number(rng.uniform(-170, 170))
    kind = rng.randint(0, 3)
    elevation, dem = "", "-9999"
    if kind == 0:
        elevation = str(rng.randint(0, 2500))
    elif kind == 1:
        dem = str(rng.randint(-20, 900))
    rows.append((next_id, name, lat, lon, country, admin1, elevation, dem))


regions = ["North", "East Vale", "South", ""]
syll = ["ba", "be", "di", "do", "ka", "lo", "mi", "nu", "ra", "to", "ve", "zu"]

# QZ: 230 towns under "ba", 25 under "be", some elsewhere.
names = set()
while len(names) < 230:
    names.add("Ba" + rng.choice("abcdefghijklmnopqrstuvwxyz") + rng.choice(syll) + rng.choice(syll))
for n in sorted(names):
    add(n, "QZ", rng.choice(regions))
for i in range(25):
    add("Be" + rng.choice(syll) + rng.choice(syll), "QZ", rng.choice(regions))
for first in "acdmz":
    for i in range(3):
        add(first.upper() + rng.choice(syll) + rng.choice(syll), "QZ", rng.choice(regions))
add("Bäckerdorf", "QZ", "North")
add("Ban & Co", "QZ", "")
# Same folded name as an earlier town: order by id then.
add("BAKALO", "QZ", "South")
add("bakalo", "QZ", "North")

# QY: a small country without cut-off.
for first in "abkt":
    for i in range(4):
        add(first.upper() + rng.choice(syll) + rng.choice(syll), "QY", rng.choice(regions))

with open("two-level-cut-off.txt", "w", encoding="utf-8", newline="\n") as out:
    for (gid, name, lat, lon, country, admin1, elevation, dem) in rows:
        cols = [str(gid), name, name, "", lat, lon, "P", "PPL", country, "", admin1, "", "", "",
                "1000", elevation, dem, "Europe/Berlin", "2024-01-01"]
        out.write("\t".join(cols) + "\n")


def fold(name):
    decomposed = unicodedata.normalize("NFD", name).casefold()
    return "".join(c for c in decomposed if unicodedata.category(c) != "Mn")


def expected_lines(country):
    towns = sorted((r for r in rows if r[4] == country), key=lambda r: (fold(r[1]), r[0]))
    lines = []

    def search(prefix):
        found = [t for t in towns if fold(t[1]).startswith(prefix)]
        region = ""  # a row without a region takes the last one of this search
        for (gid, name, lat, lon, _, admin1, elevation, dem) in found[:200]:
            altitude = elevation if elevation else (dem if dem != "-9999" else "0")
            region = admin1 or region
            lines.append("|".join([country, region, name, lat, lon, altitude]))
        if len(found) > 200:
            for letter in "abcdefghijklmnopqrstuvwxyz":
                search(prefix + letter)

    for seed in "abcdefghijklmnopqrstuvwxyz":
        search(seed)
    return lines


for country in ("QZ", "QY"):
    with open(f"expected-{country}.txt", "wb") as out:
        out.write("".join(line + "\r\n" for line in expected_lines(country)).encode("utf-8"))

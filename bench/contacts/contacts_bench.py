"""Times the contact methods on a generated address book of 20,000 vCards, and khard on the
same tree."""
import json
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

CONTACTS, ROUNDS, KHARD_ROUNDS = 20000, 10, 3
GIVEN = ["Anna", "Ben", "Carla", "David", "Eva", "Felix", "Greta", "Hugo", "Ida", "Jonas", "Karin", "Lars",
         "Mia", "Nils", "Olga", "Paul", "Rosa", "Sven", "Tina", "Uwe", "雷", "芳", "太郎", "민준"]
FAMILY = ["Berg", "Cole", "Dahl", "Eck", "Fink", "Graf", "Hahn", "Igel", "Jung", "Koch", "Lang", "Moser",
          "Nagel", "Otto", "Pohl", "Roth", "Sauer", "Thal", "Ulm", "Vogt", "李", "王", "山田", "김"]


def card(i, rng):
    given, family = rng.choice(GIVEN), rng.choice(FAMILY)
    if i < 100:
        family = "Exportmann"  # the hundred that contacts.export selects by name
    if i == 100:
        given, family = "Unique", "Searchable"  # the one contacts.get finds by name
    lines = ["BEGIN:VCARD", "VERSION:3.0", f"UID:BENCH-{i:05d}", f"FN:{given} {family}",
             f"N:{family};{given};;;", f"ORG:Company {i % 500}",
             f"EMAIL;TYPE=INTERNET,WORK:{given.lower()}.{i}@example.org",
             f"TEL;TYPE=CELL:+49 170 {i:07d}", f"item1.ADR;TYPE=HOME:;;Street {i};Berlin;;{10000 + i % 9000};Germany",
             "item1.X-ABADR:de", f"BDAY:19{50 + i % 50}-0{1 + i % 9}-1{i % 10}",
             f"NOTE:Generated contact number {i}, with a note long enough to be a realistic one.", "END:VCARD", ""]
    return "\r\n".join(lines)


def build_tree(book):
    os.makedirs(book)
    rng = random.Random(20)
    for i in range(CONTACTS):
        with open(os.path.join(book, f"BENCH-{i:05d}.vcf"), "w", encoding="utf-8", newline="") as f:
            f.write(card(i, rng))


def time_helper(helper, home, method, params):
    env = dict(os.environ, XDG_DATA_HOME=home)
    proc = subprocess.Popen([helper], stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=env, text=True)
    samples, reply = [], None
    for i in range(ROUNDS):
        start = time.perf_counter()
        proc.stdin.write(json.dumps({"id": i, "method": method, "params": params}) + "\n")
        proc.stdin.flush()
        reply = json.loads(proc.stdout.readline())
        samples.append(time.perf_counter() - start)
        assert reply["ok"], reply
    proc.stdin.close()
    proc.wait()
    return statistics.median(samples), min(samples), reply["result"]


def time_khard(home, book, search):
    config = os.path.join(home, "khard.conf")
    with open(config, "w") as f:
        f.write(f"[addressbooks]\n[[bench]]\npath = {book}\n[general]\neditor = /bin/false\n"
                "merge_editor = /bin/false\n")
    runs, out = [], ""
    for _ in range(KHARD_ROUNDS):
        start = time.perf_counter()
        out = subprocess.run(["khard", "-c", config, "list", "--parsable", search], check=True,
                             capture_output=True, text=True, env=dict(os.environ, HOME=home)).stdout
        runs.append(time.perf_counter() - start)
    return statistics.median(runs), min(runs), len(out.splitlines())


def main():
    helper = sys.argv[1]
    with tempfile.TemporaryDirectory() as home:
        data = os.path.join(home, "mirl")
        book = os.path.join(data, "contacts", "local")
        build_tree(book)
        with open(os.path.join(data, "privacy.json"), "w") as f:
            json.dump({"contacts": {"state": "authorized"}}, f)
        print(f"address book: {CONTACTS} contacts, one .vcf each; helper medians of {ROUNDS} requests, "
              f"khard median of {KHARD_ROUNDS} runs")
        search = "Exportmann"
        med, low, result = time_helper(helper, home, "contacts.list", {"search": search})
        print(f"contacts.list search={search!r}: {med * 1000:.0f} ms (min {low * 1000:.0f}), "
              f"total {result['total']}, returned {result['returned']}")
        list_time = med
        med, low, result = time_helper(helper, home, "contacts.get", {"name": "Unique Searchable"})
        print(f"contacts.get name='Unique Searchable': {med * 1000:.0f} ms (min {low * 1000:.0f}), id {result['id']}")
        med, low, result = time_helper(helper, home, "contacts.export", {"name": search})
        print(f"contacts.export name={search!r}: {med * 1000:.0f} ms (min {low * 1000:.0f}), "
              f"{result['returned']} vCards, {result['bytes']} bytes")
        if shutil.which("khard") is None:
            print("khard: not installed")
            return
        med, low, lines = time_khard(home, book, search)
        print(f"khard list {search!r}: {med * 1000:.0f} ms (min {low * 1000:.0f}), {lines} lines")
        print(f"contacts.list / khard list: {list_time / med:.3f}")


main()

"""Times the contact methods of one running helper on generated address books of 500, 5,000 and
20,000 vCards (warm requests: the first request of each helper is timed apart), shows how the
cost grows with the book, the helper's peak memory on each, and khard on the same trees."""
import json
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from running_helper import RunningHelper  # noqa: E402

SIZES, ROUNDS, KHARD_ROUNDS = (500, 5000, 20000), 20, 3
SEARCH_TARGET_MS, SEARCH_TARGET_SIZE = 15, 5000
GIVEN = ["Anna", "Ben", "Carla", "David", "Eva", "Felix", "Greta", "Hugo", "Ida", "Jonas", "Karin", "Lars",
         "Mia", "Nils", "Olga", "Paul", "Rosa", "Sven", "Tina", "Uwe", "雷", "芳", "太郎", "민준"]
FAMILY = ["Berg", "Cole", "Dahl", "Eck", "Fink", "Graf", "Hahn", "Igel", "Jung", "Koch", "Lang", "Moser",
          "Nagel", "Otto", "Pohl", "Roth", "Sauer", "Thal", "Ulm", "Vogt", "李", "王", "山田", "김"]
SEARCH = "Exportmann"


def card(i, rng):
    given, family = rng.choice(GIVEN), rng.choice(FAMILY)
    if i < 100:
        family = "Exportmann"  # the hundred that the search and contacts.export select by name
    if i == 100:
        given, family = "Unique", "Searchable"  # the one contacts.get finds by name
    lines = ["BEGIN:VCARD", "VERSION:3.0", f"UID:BENCH-{i:05d}", f"FN:{given} {family}",
             f"N:{family};{given};;;", f"ORG:Company {i % 500}",
             f"EMAIL;TYPE=INTERNET,WORK:{given.lower()}.{i}@example.org",
             f"TEL;TYPE=CELL:+49 170 {i:07d}", f"item1.ADR;TYPE=HOME:;;Street {i};Berlin;;{10000 + i % 9000};Germany",
             "item1.X-ABADR:de", f"BDAY:19{50 + i % 50}-0{1 + i % 9}-1{i % 10}",
             f"NOTE:Generated contact number {i}, with a note long enough to be a realistic one.", "END:VCARD", ""]
    return "\r\n".join(lines)


def build_tree(home, size):
    data = os.path.join(home, "mirl")
    book = os.path.join(data, "contacts", "local")
    os.makedirs(book)
    rng = random.Random(20)
    for i in range(size):
        with open(os.path.join(book, f"BENCH-{i:05d}.vcf"), "w", encoding="utf-8", newline="") as f:
            f.write(card(i, rng))
    with open(os.path.join(data, "privacy.json"), "w") as f:
        json.dump({"contacts": {"state": "authorized"}}, f)
    return book


class Helper(RunningHelper):
    def __init__(self, binary, home):
        super().__init__(binary, {"XDG_DATA_HOME": home})

    def call(self, method, params):
        """The time of the request, this script's JSON work included, and its result."""
        start = time.perf_counter()
        result = self.ask(method, params)
        return time.perf_counter() - start, result


WORK = [
    ("contacts.list search", "contacts.list", {"search": SEARCH}),
    ("contacts.list first 50", "contacts.list", {}),
    ("contacts.get by name", "contacts.get", {"name": "Unique Searchable"}),
    ("contacts.export 100 by name", "contacts.export", {"name": SEARCH}),
]
CHANGED = "search after one card changed"


def after_a_change(helper, book):
    """Median of the search right after another program rewrote one card of the book."""
    # Cards changed in the last two seconds are read again whenever their folder is looked at
    # (their stamp may not show a second change); the generated ones are left to settle first.
    time.sleep(2.5)
    samples = []
    rng = random.Random(7)
    for round in range(ROUNDS):
        i = rng.randrange(100, 500)
        text = card(i, random.Random(i)).replace("NOTE:Generated", f"NOTE:Changed {round}, generated")
        with open(os.path.join(book, f"BENCH-{i:05d}.vcf"), "w", encoding="utf-8", newline="") as f:
            f.write(text)
        samples.append(helper.call("contacts.list", {"search": SEARCH})[0])
    return statistics.median(samples)


def measure(binary, home, book):
    """Medians in seconds of each work's warm requests, the first request's time, peak memory."""
    helper = Helper(binary, home)
    first, _ = helper.call("contacts.list", {"search": SEARCH})
    medians = {}
    for label, method, params in WORK:
        medians[label] = statistics.median(helper.call(method, params)[0] for _ in range(ROUNDS))
    medians[CHANGED] = after_a_change(helper, book)
    peak = helper.peak_memory_kb()
    helper.close()
    return first, medians, peak


def time_khard(home, book):
    config = os.path.join(home, "khard.conf")
    with open(config, "w") as f:
        f.write(f"[addressbooks]\n[[bench]]\npath = {book}\n[general]\neditor = /bin/false\n"
                "merge_editor = /bin/false\n")
    runs = []
    for _ in range(KHARD_ROUNDS):
        start = time.perf_counter()
        subprocess.run(["khard", "-c", config, "list", "--parsable", SEARCH], check=True,
                       capture_output=True, text=True, env=dict(os.environ, HOME=home))
        runs.append(time.perf_counter() - start)
    return statistics.median(runs)


def main():
    binary = sys.argv[1]
    khard = shutil.which("khard") is not None
    figures = {}
    for size in SIZES:
        with tempfile.TemporaryDirectory() as home:
            book = build_tree(home, size)
            first, medians, peak = measure(binary, home, book)
            figures[size] = (first, medians, peak, time_khard(home, book) if khard else None)
    small, large = SIZES[0], SIZES[1]
    print(f"address books of {', '.join(map(str, SIZES))} contacts, one .vcf each; one helper per book, "
          f"medians of {ROUNDS} warm requests (ms), khard median of {KHARD_ROUNDS} runs")
    header = "".join(f"{size:>10}" for size in SIZES)
    print(f"{'work':<30}{header}{'ratio ' + str(large) + '/' + str(small):>16}")
    for label in [label for label, _, _ in WORK] + [CHANGED]:
        row = "".join(f"{figures[size][1][label] * 1000:10.2f}" for size in SIZES)
        ratio = figures[large][1][label] / figures[small][1][label]
        print(f"{label:<30}{row}{ratio:16.2f}")
    row = "".join(f"{figures[size][0] * 1000:10.0f}" for size in SIZES)
    print(f"{'first request (cold)':<30}{row}")
    row = "".join(f"{figures[size][2] / 1024:10.1f}" for size in SIZES)
    print(f"{'helper peak memory (MiB)':<30}{row}")
    if khard:
        row = "".join(f"{figures[size][3] * 1000:10.0f}" for size in SIZES)
        print(f"{'khard list (ms)':<30}{row}")
    search = figures[SEARCH_TARGET_SIZE][1]["contacts.list search"] * 1000
    print(f"contacts.list search on {SEARCH_TARGET_SIZE} cards: {search:.2f} ms (target < {SEARCH_TARGET_MS} ms)")
    if khard:
        ratio = figures[SIZES[-1]][1]["contacts.list search"] / figures[SIZES[-1]][3]
        print(f"contacts.list search / khard list on {SIZES[-1]} cards: {ratio:.3f}")


main()

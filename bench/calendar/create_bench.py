"""Times calendar.events.create into a calendar of 10,000 item files on one running helper: the
median of single creates after a warm listing (each create takes the writers' turn, reads and
checks what it writes, and the next request mends the folder's list from the kernel's report).
Takes the helper binary, or two to compare."""
import os
import random
import sys
import tempfile
import time

import events_bench as bench

FILES, ROUNDS, PASSES = 10000, 41, 3
SECOND = {"start": "2025-03-05T10:00:00", "end": "2025-03-05T10:00:01"}


def build(tree):
    rng = random.Random(7)
    folder = os.path.join(tree, "account", "big")
    os.makedirs(folder)
    with open(os.path.join(tree, "account", ".mirl-account.json"), "w") as f:
        f.write('{"id": "ACCOUNT", "title": "Bench", "type": "local"}')
    with open(os.path.join(folder, ".mirl-calendar.json"), "w") as f:
        f.write('{"id": "BIG", "entity": "event"}')
    for _ in range(FILES):
        uid, text = bench.item(rng, weekly=False)
        with open(os.path.join(folder, uid + ".ics"), "w", newline="") as f:
            f.write(text)
    # Files as a sync left them a while ago, not a moment ago.
    old = time.time() - 3600
    for name in os.listdir(folder):
        os.utime(os.path.join(folder, name), (old, old))


def measure(binary, home):
    helper = bench.Helper(binary, home)
    helper.ask("calendar.events.list", SECOND)  # the cold read
    creates = []
    for n in range(ROUNDS):
        helper.ask("calendar.events.list", SECOND)
        helper.ask("calendar.events.create", {"title": f"New {n}", "calendar": "BIG",
                                              "start": "2025-03-05T10:00:00Z"})
        creates.append(helper.waited)
    helper.close()
    return sorted(creates)[len(creates) // 2]


def main():
    binaries = sys.argv[1:]
    print(f"calendar.events.create into a calendar of {FILES:,} files, median of {ROUNDS}:")
    with tempfile.TemporaryDirectory() as home:
        data = os.path.join(home, "mirl")
        build(os.path.join(data, "calendars"))
        with open(os.path.join(data, "privacy.json"), "w") as f:
            f.write('{"calendar": {"state": "authorized"}}')
        # Old enough that no file is still within a tick of the clock of its last change.
        time.sleep(2.5)
        # Binaries side by side take turns, so that a busy moment of the machine falls on each.
        figures = {binary: [] for binary in binaries}
        for _ in range(PASSES if len(binaries) > 1 else 1):
            for binary in binaries:
                figures[binary].append(measure(binary, home))
        for binary, medians in figures.items():
            print(f"  {binary}: " + ", ".join(bench.ms(m) for m in medians))


if __name__ == "__main__":
    main()

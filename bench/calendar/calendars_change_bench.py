"""A listing of one named calendar right after a change of that calendar, on trees of 100 and
1,780 calendars of 5 events each, through one running helper: warm (nothing changed), after
another program touched one file of it, and after the helper itself created an event in it.
The work after a change should follow the calendar that changed, not the tree's size. Takes
the helper binary."""
import json
import os
import random
import sys
import tempfile

import events_bench as bench

COUNTS, PER_CALENDAR, ROUNDS = (100, 1780), 5, 15


def build_tree(tree, count):
    rng = random.Random(3)
    account = os.path.join(tree, "account")
    os.makedirs(account)
    with open(os.path.join(account, ".mirl-account.json"), "w") as f:
        json.dump({"id": "ACCOUNT", "title": "Bench", "type": "local"}, f)
    for c in range(count):
        folder = os.path.join(account, f"cal-{c:04d}")
        os.makedirs(folder)
        with open(os.path.join(folder, ".mirl-calendar.json"), "w") as f:
            json.dump({"id": f"CAL-{c:04d}", "entity": "event"}, f)
        for _ in range(PER_CALENDAR):
            uid, text = bench.item(rng, weekly=False)
            with open(os.path.join(folder, uid + ".ics"), "w", newline="") as f:
                f.write(text)
    folder = os.path.join(account, "cal-0007")
    return os.path.join(folder, sorted(os.listdir(folder))[1])


def ms(seconds):
    return f"{seconds * 1e3:.2f} ms"


def median(samples):
    return sorted(samples)[len(samples) // 2]


def measure(binary, count):
    with tempfile.TemporaryDirectory() as home:
        data = os.path.join(home, "mirl")
        victim = build_tree(os.path.join(data, "calendars"), count)
        with open(os.path.join(data, "privacy.json"), "w") as f:
            f.write('{"calendar": {"state": "authorized"}}')
        helper = bench.Helper(binary, home)
        window = {"start": "2025-01-01", "end": "2025-12-31", "calendar_ids": ["CAL-0007"]}
        helper.ask("calendar.events.list", window)
        warm, touched, created = [], [], []
        for i in range(ROUNDS):
            helper.ask("calendar.events.list", window)
            warm.append(helper.waited)
            os.utime(victim)
            helper.ask("calendar.events.list", window)
            touched.append(helper.waited)
            helper.ask("calendar.events.create", {"calendar_id": "CAL-0007", "title": f"new {i}",
                                                  "start": "2025-03-03T10:00:00", "end": "2025-03-03T11:00:00"})
            helper.ask("calendar.events.list", window)
            created.append(helper.waited)
        helper.close()
        return median(warm), median(touched), median(created)


def main():
    binary = sys.argv[1]
    print(f"calendar.events.list of one calendar over a year, medians of {ROUNDS}:")
    figures = {count: measure(binary, count) for count in COUNTS}
    for count, (warm, touched, created) in figures.items():
        print(f"  {count:>5} calendars: warm {ms(warm)}, after another program touched one of its files "
              f"{ms(touched)}, after the helper created an event in it {ms(created)}")
    small, large = figures[COUNTS[0]][1], figures[COUNTS[-1]][1]
    print(f"  after a change, {COUNTS[-1]} / {COUNTS[0]} calendars: {large / small:.1f}x")


if __name__ == "__main__":
    main()

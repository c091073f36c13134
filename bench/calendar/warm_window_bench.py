"""Times warm calendar.events.list requests over a one-second window on the generated trees of
events_bench.py at 1,000 and 10,000 events, with the store told of changes by the kernel and with
MIRL_FOLDER_WATCH=off (every request looks at every folder and file, as without inotify), and the
first request after another program changed one file. Takes the helper binary."""
import os
import sys
import tempfile
import time

import events_bench as bench

ROUNDS = 30
SECOND = {"start": "2025-03-05T10:00:00", "end": "2025-03-05T10:00:01"}


def median(samples):
    return sorted(samples)[len(samples) // 2]


def measure(binary, home, tree, watched):
    os.environ.pop("MIRL_FOLDER_WATCH", None)
    if not watched:
        os.environ["MIRL_FOLDER_WATCH"] = "off"
    helper = bench.Helper(binary, home)
    helper.ask("calendar.events.list", SECOND)  # the cold read
    warm = []
    for _ in range(ROUNDS):
        start = time.perf_counter()
        helper.ask("calendar.events.list", SECOND)
        warm.append(time.perf_counter() - start)
    changed = []
    folder = os.path.join(tree, "account", "cal-00")
    victim = os.path.join(folder, sorted(n for n in os.listdir(folder) if n.endswith(".ics"))[0])
    for n in range(ROUNDS // 3):
        with open(victim, "a", newline="") as f:
            f.write("")
        os.utime(victim)
        start = time.perf_counter()
        helper.ask("calendar.events.list", SECOND)
        changed.append(time.perf_counter() - start)
    helper.close()
    os.environ.pop("MIRL_FOLDER_WATCH", None)
    return median(warm), median(changed)


def main():
    binary = sys.argv[1]
    print(f"calendar.events.list over one second, one running helper, medians of {ROUNDS} warm requests:")
    for per_calendar in (100, 1000):
        with tempfile.TemporaryDirectory() as home:
            data = os.path.join(home, "mirl")
            tree = os.path.join(data, "calendars")
            bench.build_tree(tree, per_calendar)
            with open(os.path.join(data, "privacy.json"), "w") as f:
                f.write('{"calendar": {"state": "authorized"}}')
            watched, watched_changed = measure(binary, home, tree, True)
            looked, looked_changed = measure(binary, home, tree, False)
        events = bench.CALENDARS * per_calendar
        print(f"  {events:>6} events: watched {bench.ms(watched)} (after a file changed {bench.ms(watched_changed)}),"
              f" every file looked at {bench.ms(looked)} (after a change {bench.ms(looked_changed)})")


if __name__ == "__main__":
    main()

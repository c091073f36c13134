"""Calendar events on one running helper, for 1,000 and 10,000 events in 10 calendars (one in
ten a weekly series without end, TZ Europe/Paris): the first request of a new helper, medians of
warm requests (a one-second window, a fortnight's export, the first page of a year and all of
its pages), the start-up of a new helper to its first reply of a small request, the helper's peak memory, what its listing cache holds, and `khal list` over the
same tree and year (left out with --no-khal, which takes minutes)."""
import json
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time
import uuid

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from running_helper import RunningHelper  # noqa: E402

CALENDARS, SIZES, ROUNDS, PAGE_ROUNDS = 10, (1000, 10000), 15, 5
ZONE = "Europe/Paris"
VTIMEZONE = (
    "BEGIN:VTIMEZONE\r\nTZID:Europe/Paris\r\n"
    "BEGIN:STANDARD\r\nDTSTART:19701025T030000\r\nRRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\r\n"
    "TZNAME:CET\r\nTZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\nEND:STANDARD\r\n"
    "BEGIN:DAYLIGHT\r\nDTSTART:19700329T020000\r\nRRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\r\n"
    "TZNAME:CEST\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\nEND:DAYLIGHT\r\n"
    "END:VTIMEZONE\r\n")
WORDS = ["Standup", "Review", "Lunch", "Call", "Planning", "Dentist", "Gym", "Café", "Workshop", "周会"]
YEAR = {"start": "2025-01-01", "end": "2025-12-31"}
SECOND = {"start": "2025-06-02T10:00:00", "end": "2025-06-02T10:00:01"}
FORTNIGHT = {"start": "2025-03-03", "end": "2025-03-16"}


def item(rng, weekly):
    uid = str(uuid.UUID(int=rng.getrandbits(128))).upper()
    day = rng.randrange(0, 365)
    hour = rng.randrange(7, 20)
    start = time.strftime("%Y%m%d", time.gmtime(1735689600 + day * 86400)) + f"T{hour:02d}0000"
    end = start[:9] + f"{hour + 1:02d}0000"
    lines = ["BEGIN:VCALENDAR", "VERSION:2.0", "PRODID:-//bench//EN", VTIMEZONE.rstrip("\r\n"),
             "BEGIN:VEVENT", f"UID:{uid}", "DTSTAMP:20250101T000000Z",
             f"DTSTART;TZID={ZONE}:{start}", f"DTEND;TZID={ZONE}:{end}",
             f"SUMMARY:{rng.choice(WORDS)} {rng.randrange(1000)}", "LOCATION:Room 4",
             "DESCRIPTION:Generated for the benchmark\\, with a few words of notes."]
    if weekly:
        lines.append("RRULE:FREQ=WEEKLY")
    lines += ["END:VEVENT", "END:VCALENDAR"]
    return uid, "\r\n".join(lines) + "\r\n"


def build_tree(tree, per_calendar):
    rng = random.Random(7)
    account = os.path.join(tree, "account")
    os.makedirs(account)
    with open(os.path.join(account, ".mirl-account.json"), "w") as f:
        json.dump({"id": "ACCOUNT", "title": "Bench", "type": "local"}, f)
    for c in range(CALENDARS):
        folder = os.path.join(account, f"cal-{c:02d}")
        os.makedirs(folder)
        with open(os.path.join(folder, "displayname"), "w") as f:
            f.write(f"Calendar {c}")
        with open(os.path.join(folder, ".mirl-calendar.json"), "w") as f:
            json.dump({"id": f"CAL-{c:02d}", "entity": "event"}, f)
        for n in range(per_calendar):
            uid, text = item(rng, weekly=n % 10 == 0)
            with open(os.path.join(folder, uid + ".ics"), "w", newline="") as f:
                f.write(text)


class Helper(RunningHelper):
    def __init__(self, binary, home):
        super().__init__(binary, {"XDG_DATA_HOME": home, "TZ": ZONE})

    def median(self, method, params):
        samples, result = [], None
        for _ in range(ROUNDS):
            start = time.perf_counter()
            result = self.ask(method, params)
            samples.append(time.perf_counter() - start)
        samples.sort()
        return samples[len(samples) // 2], result


def year_pages(helper, round_index):
    """The first page and all pages of one listing of the year. Each round's window starts a
    second later than the last one's, so its first page works the listing out anew while the
    parsed files stay warm."""
    window = dict(YEAR, start=f"2025-01-01T00:00:{round_index:02d}")
    start = time.perf_counter()
    first = helper.ask("calendar.events.list", dict(window, limit=500))
    first_page, first_wait = time.perf_counter() - start, helper.waited
    pages, waited = 1, helper.waited
    while first.get("next_cursor") is not None:
        first = helper.ask("calendar.events.list", dict(window, limit=500, offset=int(first["next_cursor"])))
        pages, waited = pages + 1, waited + helper.waited
    return first_page, time.perf_counter() - start, pages, first["total"], first_wait, waited


def measure(binary, per_calendar, with_khal=True):
    with tempfile.TemporaryDirectory() as home:
        data = os.path.join(home, "mirl")
        tree = os.path.join(data, "calendars")
        build_tree(tree, per_calendar)
        with open(os.path.join(data, "privacy.json"), "w") as f:
            json.dump({"calendar": {"state": "authorized"}}, f)
        starting = Helper(binary, home)
        starting.ask("permissions.status", {})
        startup = time.perf_counter() - starting.started
        starting.close()
        helper = Helper(binary, home)
        start = time.perf_counter()
        helper.ask("calendar.events.list", dict(YEAR, limit=500))
        figures = {"cold": time.perf_counter() - start, "cold_from_spawn": time.perf_counter() - helper.started,
                   "startup": startup}
        figures["second"], _ = helper.median("calendar.events.list", SECOND)
        figures["export"], export = helper.median("calendar.events.export", FORTNIGHT)
        figures["exported"] = export["count"]
        rounds = sorted(year_pages(helper, r) for r in range(1, PAGE_ROUNDS + 1))
        figures["first_page"] = sorted(r[0] for r in rounds)[len(rounds) // 2]
        figures["all_pages"] = sorted(r[1] for r in rounds)[len(rounds) // 2]
        figures["pages"], figures["total"] = rounds[0][2], rounds[0][3]
        figures["first_wait"] = sorted(r[4] for r in rounds)[len(rounds) // 2]
        figures["all_waits"] = sorted(r[5] for r in rounds)[len(rounds) // 2]
        figures["peak_kb"] = helper.peak_memory_kb()
        helper.close()
        cache_bench = os.path.join(os.path.dirname(os.path.dirname(binary)), "bench", "calendar", "listing_cache_bench")
        if os.path.exists(cache_bench):
            figures["cache"] = subprocess.run([cache_bench, tree], check=True, capture_output=True, text=True,
                                              env=dict(os.environ, TZ=ZONE)).stdout.rstrip()
        if with_khal and shutil.which("khal"):
            figures["khal"] = khal_list(home, tree, os.path.join(home, "khal.conf"))
        return figures


def khal_list(home, tree, config):
    with open(config, "w") as f:
        f.write(f"[calendars]\n[[all]]\npath = {tree}/*/*\ntype = discover\n"
                f"[sqlite]\npath = {home}/khal.db\n[locale]\ntimeformat = %H:%M\n"
                "dateformat = %Y-%m-%d\nlongdateformat = %Y-%m-%d\n"
                "datetimeformat = %Y-%m-%d %H:%M\nlongdatetimeformat = %Y-%m-%d %H:%M\n"
                f"local_timezone = {ZONE}\ndefault_timezone = {ZONE}\n")
    env = dict(os.environ, HOME=home, TZ=ZONE)
    runs, lines = [], 0
    for _ in range(3):  # the first run also fills khal's cache
        start = time.perf_counter()
        out = subprocess.run(["khal", "-c", config, "list", "-df", "", "-f", "{title}", "2025-01-01", "2025-12-31"],
                             check=True, capture_output=True, env=env, text=True).stdout
        runs.append(time.perf_counter() - start)
        lines = out.count("\n")
    return runs, lines


def ms(seconds):
    return f"{seconds * 1e3:.1f} ms"


def row(label, key, figures, target=""):
    small, large = figures[SIZES[0]][key], figures[SIZES[-1]][key]
    print(f"  {label:<44} {ms(small):>10} {ms(large):>10} {large / small:>8.2f}   {target}")


def main():
    binary = sys.argv[1]
    with_khal = "--no-khal" not in sys.argv[2:]
    figures = {size: measure(binary, size // CALENDARS, with_khal) for size in SIZES}
    print(f"calendar events, {CALENDARS} calendars, one event in ten a weekly series without end, TZ {ZONE};")
    print(f"one running helper, medians of {ROUNDS} warm requests ({PAGE_ROUNDS} rounds for the pages of a year)")
    print(f"  {'':<44} {f'{SIZES[0]} ev':>10} {f'{SIZES[-1]} ev':>10} {'10k/1k':>8}   target")
    row("first request of a new helper (year, page 1)", "cold", figures, "half of 0.65-1.06 s on 10k")
    row("start-up to the first reply (permissions.status)", "startup", figures)
    row("calendar.events.list, one-second window", "second", figures, "< 2 ms at either size")
    row("calendar.events.export, a fortnight", "export", figures, "< 20 ms at either size")
    row("year listing, first page (limit 500)", "first_wait", figures)
    row("year listing, all pages", "all_waits", figures, "< 3x the first page")
    row("  the same with this script's JSON parsing", "all_pages", figures)
    for size in SIZES:
        f = figures[size]
        print(f"  {size} events: year {f['total']} occurrences in {f['pages']} pages, all pages "
              f"{f['all_waits'] / f['first_wait']:.2f}x the first (target < 3x), each timed from its request's "
              f"first byte to its reply's last; with this script's JSON parsing of every reply "
              f"{f['all_pages'] / f['first_page']:.2f}x; export of {f['exported']} events")
    large = figures[SIZES[-1]]
    print(f"peak memory of the helper on {SIZES[-1]} events (VmHWM): {large['peak_kb'] / 1024:.1f} MB")
    for size in SIZES:
        if "cache" in figures[size]:
            print(f"{size} events, " + figures[size]["cache"])
    if "khal" in large:
        runs, lines = large["khal"]
        print(f"khal list over 2025 on the {SIZES[-1]}-event tree ({lines} lines), whole process:")
        print(f"  first run (fills its cache) {ms(runs[0])}, then {ms(runs[1])} and {ms(runs[2])}; "
              f"our year's first page is {large['first_page'] / min(runs):.3f} of khal's best run")


if __name__ == "__main__":
    main()

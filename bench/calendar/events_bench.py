"""Times calendar.events.list over one year and calendar.events.export of 500 events on a
generated vdir tree of 10,000 events (a tenth of them weekly series) in 10 calendars, and
`khal list` over the same tree and window."""
import json
import os
import random
import subprocess
import sys
import tempfile
import time
import uuid

CALENDARS, PER_CALENDAR, ROUNDS = 10, 1000, 10
ZONE = "Europe/Berlin"
VTIMEZONE = (
    "BEGIN:VTIMEZONE\r\nTZID:Europe/Berlin\r\n"
    "BEGIN:STANDARD\r\nDTSTART:19701025T030000\r\nRRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\r\n"
    "TZNAME:CET\r\nTZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\nEND:STANDARD\r\n"
    "BEGIN:DAYLIGHT\r\nDTSTART:19700329T020000\r\nRRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\r\n"
    "TZNAME:CEST\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\nEND:DAYLIGHT\r\n"
    "END:VTIMEZONE\r\n")
WORDS = ["Standup", "Review", "Lunch", "Call", "Planning", "Dentist", "Gym", "Café", "Workshop", "周会"]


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
        lines.append("RRULE:FREQ=WEEKLY;COUNT=26")
    lines += ["END:VEVENT", "END:VCALENDAR"]
    return uid, "\r\n".join(lines) + "\r\n"


def build_tree(tree):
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
        for n in range(PER_CALENDAR):
            uid, text = item(rng, weekly=n % 10 == 0)
            with open(os.path.join(folder, uid + ".ics"), "w", newline="") as f:
                f.write(text)


class Helper:
    def __init__(self, binary, home):
        env = dict(os.environ, XDG_DATA_HOME=home, TZ=ZONE)
        self.proc = subprocess.Popen([binary], stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=env, text=True)
        self.next = 0

    def ask(self, method, params):
        self.next += 1
        self.proc.stdin.write(json.dumps({"id": self.next, "method": method, "params": params}) + "\n")
        self.proc.stdin.flush()
        reply = json.loads(self.proc.stdout.readline())
        assert reply["ok"], reply
        return reply["result"]

    def timed(self, method, params):
        samples, result = [], None
        for _ in range(ROUNDS):
            start = time.perf_counter()
            result = self.ask(method, params)
            samples.append(time.perf_counter() - start)
        samples.sort()
        return samples, result

    def close(self):
        self.proc.stdin.close()
        self.proc.wait()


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


def main():
    binary = sys.argv[1]
    with tempfile.TemporaryDirectory() as home:
        data = os.path.join(home, "mirl")
        tree = os.path.join(data, "calendars")
        build_tree(tree)
        with open(os.path.join(data, "privacy.json"), "w") as f:
            json.dump({"calendar": {"state": "authorized"}}, f)
        helper = Helper(binary, home)
        year = {"start": "2025-01-01", "end": "2025-12-31"}
        listed, result = helper.timed("calendar.events.list", year)
        total = result["total"]
        week = {"start": "2025-03-03", "end": "2025-03-16"}
        exported, export = helper.timed("calendar.events.export", week)
        per_occurrence, _ = helper.timed("calendar.events.export", dict(week, occurrence_only=True))
        helper.close()
        khal, khal_lines = khal_list(home, tree, os.path.join(home, "khal.conf"))
        print(f"events: {CALENDARS * PER_CALENDAR} items in {CALENDARS} calendars, a tenth weekly series (26 weeks)")
        print(f"calendar.events.list over 2025 ({total} occurrences), one running helper, {ROUNDS} requests:")
        print(f"  median {ms(listed[len(listed) // 2])}  best {ms(listed[0])}  worst {ms(listed[-1])}")
        print(f"calendar.events.export, two weeks, {export['count']} events (truncated: {export['truncated']}):")
        print(f"  median {ms(exported[len(exported) // 2])}  best {ms(exported[0])}  (target: at most 50 ms)")
        print(f"  occurrence_only: median {ms(per_occurrence[len(per_occurrence) // 2])}")
        print(f"khal list over 2025 on the same tree ({khal_lines} lines), whole process:")
        print(f"  first run (fills its cache) {ms(khal[0])}, then {ms(khal[1])} and {ms(khal[2])}")
        best_khal = min(khal)
        print(f"  our median list is {listed[len(listed) // 2] / best_khal:.3f} of khal's best run (target: at most 0.1)")


if __name__ == "__main__":
    main()

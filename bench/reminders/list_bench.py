"""Times reminders.items.list with status all over 20,000 reminders in 20 lists, beside todoman."""
import json
import os
import subprocess
import sys
import tempfile
import time

LISTS, PER_LIST, ROUNDS = 20, 1000, 5


def todo_text(uid, n):
    lines = ["BEGIN:VCALENDAR", "VERSION:2.0", "PRODID:-//bench//EN", "BEGIN:VTODO", f"UID:{uid}",
             "DTSTAMP:20240101T000000Z", f"SUMMARY:Reminder {n:05d}", f"PRIORITY:{n % 10}",
             "CREATED:20240101T000000Z", "LAST-MODIFIED:20240102T000000Z"]
    if n % 3 == 0:
        lines.append(f"DUE;VALUE=DATE:2024{1 + n % 12:02d}{1 + n % 28:02d}")
    elif n % 3 == 1:
        lines += [f"DUE:2024{1 + n % 12:02d}{1 + n % 28:02d}T{n % 24:02d}3000Z",
                  "BEGIN:VALARM", "ACTION:DISPLAY", "DESCRIPTION:x",
                  f"TRIGGER;VALUE=DATE-TIME:2024{1 + n % 12:02d}{1 + n % 28:02d}T{n % 24:02d}3000Z",
                  "END:VALARM"]
    if n % 4 == 0:
        lines += ["STATUS:COMPLETED", "COMPLETED:20240301T100000Z", "PERCENT-COMPLETE:100"]
    else:
        lines.append("STATUS:NEEDS-ACTION")
    if n % 5 == 0:
        lines.append("DESCRIPTION:" + "notes " * 20)
    lines += ["END:VTODO", "END:VCALENDAR"]
    return "\r\n".join(lines) + "\r\n"


def build_tree(tree):
    account = os.path.join(tree, "account")
    os.makedirs(account)
    with open(os.path.join(account, ".mirl-account.json"), "w") as f:
        json.dump({"id": "ACCOUNT", "title": "On My Mac", "type": "local"}, f)
    n = 0
    for l in range(LISTS):
        folder = os.path.join(account, f"list-{l:02d}")
        os.makedirs(folder)
        with open(os.path.join(folder, "displayname"), "w") as f:
            f.write(f"List {l:02d}")
        with open(os.path.join(folder, ".mirl-calendar.json"), "w") as f:
            json.dump({"id": f"LIST-{l:02d}", "entity": "reminder"}, f)
        for _ in range(PER_LIST):
            uid = f"{n:08X}-0000-4000-8000-000000000000"
            with open(os.path.join(folder, uid + ".ics"), "w", newline="") as f:
                f.write(todo_text(uid, n))
            n += 1
    return n


def time_helper(helper, home):
    env = dict(os.environ, XDG_DATA_HOME=home)
    proc = subprocess.Popen([helper], stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=env, text=True)
    samples, total, first = [], None, None
    for i in range(ROUNDS + 1):
        start = time.perf_counter()
        proc.stdin.write(json.dumps({"id": i, "method": "reminders.items.list",
                                     "params": {"status": "all", "limit": 500}}) + "\n")
        proc.stdin.flush()
        reply = json.loads(proc.stdout.readline())
        elapsed = time.perf_counter() - start
        assert reply["ok"], reply
        total = reply["result"]["total"]
        if i == 0:  # the first request also opens the store and parses every file
            first = elapsed
        else:
            samples.append(elapsed)
    proc.stdin.close()
    proc.wait()
    return total, first, sorted(samples)


def time_todoman(home, tree):
    config = os.path.join(home, "todoman.py")
    with open(config, "w") as f:
        f.write(f'path = "{tree}/*/*"\ncache_path = "{home}/todoman.sqlite3"\n'
                'date_format = "%Y-%m-%d"\ntime_format = "%H:%M"\n')
    runs = []
    for _ in range(ROUNDS + 1):
        start = time.perf_counter()
        out = subprocess.run(["todoman", "--color", "never", "-c", config, "list", "--status", "ANY"],
                             check=True, capture_output=True, env=dict(os.environ, HOME=home)).stdout
        runs.append(time.perf_counter() - start)
    return runs[0], sorted(runs[1:]), out.count(b"\n")


def main():
    helper = sys.argv[1]
    with tempfile.TemporaryDirectory() as home:
        data = os.path.join(home, "mirl")
        tree = os.path.join(data, "calendars")
        made = build_tree(tree)
        with open(os.path.join(data, "privacy.json"), "w") as f:
            json.dump({"reminders": {"state": "authorized"}}, f)
        total, first_request, samples = time_helper(helper, home)
        assert total == made, (total, made)
        median = samples[len(samples) // 2]
        print(f"reminders.items.list, status all, {made} reminders in {LISTS} lists "
              f"(fetch, filter, sort all; one page of 500 rows), {ROUNDS} requests:")
        print(f"  helper: first request (every file parsed) {first_request * 1e3:.0f} ms, then median "
              f"{median * 1e3:.0f} ms  best {samples[0] * 1e3:.0f} ms (files checked, parsed only when changed)")
        first, runs, lines = time_todoman(home, tree)
        todo = runs[len(runs) // 2]
        print(f"  todoman list --status ANY on the same tree ({lines} lines): first run (filling its cache) "
              f"{first * 1e3:.0f} ms, then median {todo * 1e3:.0f} ms")
        print(f"  helper / todoman: {median / todo:.3f} warm, {first_request / first:.3f} cold  (target: at most 0.1)")


if __name__ == "__main__":
    main()

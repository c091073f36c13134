"""Times calendar.calendars.list over a vdir tree of 20 accounts with 10 calendars each."""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

ACCOUNTS, PER_ACCOUNT, ROUNDS = 20, 10, 500


def build_tree(tree):
    os.makedirs(tree)
    with open(os.path.join(tree, ".mirl-defaults.json"), "w") as f:
        json.dump({"event": {"id": "CAL-00-00", "account_folder": "account-00",
                             "calendar_folder": "cal-00"}}, f)
    for a in range(ACCOUNTS):
        account = os.path.join(tree, f"account-{a:02d}")
        os.makedirs(account)
        with open(os.path.join(account, ".mirl-account.json"), "w") as f:
            json.dump({"id": f"ACCOUNT-{a:02d}", "title": f"Account {a:02d}", "type": "caldav"}, f)
        for c in range(PER_ACCOUNT):
            folder = os.path.join(account, f"cal-{c:02d}")
            os.makedirs(folder)
            for name, text in (("displayname", f"Calendar {a:02d}.{c:02d}"), ("color", "#3A87AD")):
                with open(os.path.join(folder, name), "w") as f:
                    f.write(text)
            with open(os.path.join(folder, ".mirl-calendar.json"), "w") as f:
                json.dump({"id": f"CAL-{a:02d}-{c:02d}", "entity": "event"}, f)


def time_helper(helper, home):
    env = dict(os.environ, XDG_DATA_HOME=home)
    proc = subprocess.Popen([helper], stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=env, text=True)

    def ask(i):
        proc.stdin.write(json.dumps({"id": i, "method": "calendar.calendars.list", "params": {}}) + "\n")
        proc.stdin.flush()
        return json.loads(proc.stdout.readline())

    first = ask(0)
    count = len(first["result"]["calendars"])
    samples = []
    for i in range(1, ROUNDS + 1):
        start = time.perf_counter()
        reply = ask(i)
        samples.append(time.perf_counter() - start)
        assert reply["ok"], reply
    proc.stdin.close()
    proc.wait()
    samples.sort()
    return count, samples


def time_khal(home, tree):
    if shutil.which("khal") is None:
        return None
    config = os.path.join(home, "khal.conf")
    with open(config, "w") as f:
        f.write(f"[calendars]\n[[all]]\npath = {tree}/*/*\ntype = discover\n"
                f"[sqlite]\npath = {home}/khal.db\n[locale]\ntimeformat = %H:%M\n"
                "dateformat = %Y-%m-%d\nlongdateformat = %Y-%m-%d\n"
                "datetimeformat = %Y-%m-%d %H:%M\nlongdatetimeformat = %Y-%m-%d %H:%M\n")
    runs = []
    for _ in range(5):
        start = time.perf_counter()
        subprocess.run(["khal", "-c", config, "printcalendars"], check=True, capture_output=True,
                       env=dict(os.environ, HOME=home))
        runs.append(time.perf_counter() - start)
    return min(runs)


def main():
    helper = sys.argv[1]
    with tempfile.TemporaryDirectory() as home:
        data = os.path.join(home, "mirl")
        tree = os.path.join(data, "calendars")
        build_tree(tree)
        with open(os.path.join(data, "privacy.json"), "w") as f:
            json.dump({"calendar": {"state": "authorized"}}, f)
        count, samples = time_helper(helper, home)
        mean = sum(samples) / len(samples)
        print(f"calendar.calendars.list, {ACCOUNTS} accounts, {count} calendars, {ROUNDS} requests:")
        print(f"  mean {mean * 1e3:.2f} ms  median {samples[len(samples) // 2] * 1e3:.2f} ms  "
              f"p95 {samples[int(len(samples) * 0.95)] * 1e3:.2f} ms  (target: at most 5 ms)")
        khal = time_khal(home, tree)
        if khal is not None:
            print(f"  khal printcalendars on the same tree (whole process, best of 5): {khal * 1e3:.0f} ms")


if __name__ == "__main__":
    main()

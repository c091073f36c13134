"""Times every page of reminders.items.list (status incomplete, the listing sorted by due date)
over 5,000 reminders in one list, through one running helper: the cold first page (start-up
and every file parsed), the first page of a listing not kept yet (the store warm: a file was
touched since the last listing), and all pages of a kept listing, warm. Takes the helper binary."""
import json
import os
import subprocess
import sys
import tempfile
import time

from list_bench import todo_text

REMINDERS, LIMIT, ROUNDS = 5000, 500, 7


def build_tree(tree):
    folder = os.path.join(tree, "account", "list")
    os.makedirs(folder)
    with open(os.path.join(tree, "account", ".mirl-account.json"), "w") as f:
        json.dump({"id": "ACCOUNT", "title": "On My Mac", "type": "local"}, f)
    with open(os.path.join(folder, ".mirl-calendar.json"), "w") as f:
        json.dump({"id": "LIST", "entity": "reminder"}, f)
    for n in range(REMINDERS):
        uid = f"{n:08X}-0000-4000-8000-000000000000"
        with open(os.path.join(folder, uid + ".ics"), "w", newline="") as f:
            f.write(todo_text(uid, n))
    return os.path.join(folder, f"{0:08X}-0000-4000-8000-000000000000.ics")


class Helper:
    def __init__(self, binary, home):
        env = dict(os.environ, XDG_DATA_HOME=home)
        self.proc = subprocess.Popen([binary], stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=env, text=True)
        self.next = 0

    def page(self, offset):
        self.next += 1
        start = time.perf_counter()
        self.proc.stdin.write(json.dumps({"id": self.next, "method": "reminders.items.list",
                                          "params": {"limit": LIMIT, "offset": offset}}) + "\n")
        self.proc.stdin.flush()
        reply = json.loads(self.proc.stdout.readline())
        elapsed = time.perf_counter() - start
        assert reply["ok"], reply
        return elapsed, reply["result"]

    def close(self):
        self.proc.stdin.close()
        self.proc.wait()


def median(samples):
    return sorted(samples)[len(samples) // 2]


def main():
    binary = sys.argv[1]
    with tempfile.TemporaryDirectory() as home:
        data = os.path.join(home, "mirl")
        touched = build_tree(os.path.join(data, "calendars"))
        with open(os.path.join(data, "privacy.json"), "w") as f:
            json.dump({"reminders": {"state": "authorized"}}, f)
        colds, firsts, passes = [], [], []
        for _ in range(ROUNDS):
            start = time.perf_counter()
            helper = Helper(binary, home)
            _, first = helper.page(0)
            colds.append(time.perf_counter() - start)
            total = first["total"]
            pages = (total + LIMIT - 1) // LIMIT
            for _ in range(3):
                os.utime(touched)  # the store changes: the next page is the first of a new listing
                firsts.append(helper.page(0)[0])
                elapsed, rows = 0.0, 0
                for p in range(pages):
                    spent, result = helper.page(p * LIMIT)
                    elapsed += spent
                    rows += len(result["reminders"])
                assert rows == total, (rows, total)
                passes.append(elapsed)
            helper.close()
        per_page = median(passes) / pages
        print(f"reminders.items.list over {REMINDERS} reminders ({total} incomplete, sorted by due), "
              f"{pages} pages of {LIMIT}, medians of {ROUNDS} cold and {len(passes)} warm:")
        print(f"  cold first page (start-up, every file parsed) {median(colds) * 1e3:.1f} ms")
        print(f"  first page of a new listing, store warm      {median(firsts) * 1e3:.1f} ms")
        print(f"  all {pages} pages of a kept listing, warm       {median(passes) * 1e3:.1f} ms, "
              f"{per_page * 1e3:.2f} ms a page")
        print(f"  a page / the first page, warm: {per_page / median(firsts):.2f} (target at most 1.5); "
              f"a page / the cold first page: {per_page / median(colds):.3f}")


if __name__ == "__main__":
    main()

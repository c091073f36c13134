"""A year listed as its twelve months, every page of each, through one running helper, on the
generated trees of events_bench.py at 10,000 and 50,000 events: the cold pass (every file
parsed, every month worked out), then warm passes (the months' listings kept, if the listing
cache holds them all), their cost per row, the helper's peak memory, and what the listing
cache holds after the months (worked out in this script's sibling listing_cache_bench, on the
same tree). Takes the helper binary."""
import os
import subprocess
import sys
import tempfile
import time

import events_bench as bench

SIZES, WARM_PASSES, LIMIT = (10000, 50000), 5, 500


def months():
    for m in range(1, 13):
        end = f"2026-01-01" if m == 12 else f"2025-{m + 1:02d}-01"
        yield {"start": f"2025-{m:02d}-01", "end": end}


def one_pass(helper):
    """Every page of every month; the time from each request's first byte to its reply's last,
    summed, and the rows."""
    waited, rows = 0.0, 0
    for window in months():
        offset = 0
        while True:
            result = helper.ask("calendar.events.list", dict(window, limit=LIMIT, offset=offset))
            waited += helper.waited
            rows += len(result["events"])
            if result.get("next_cursor") is None:
                break
            offset = int(result["next_cursor"])
    return waited, rows


def measure(binary, size):
    with tempfile.TemporaryDirectory() as home:
        data = os.path.join(home, "mirl")
        tree = os.path.join(data, "calendars")
        bench.build_tree(tree, size // bench.CALENDARS)
        with open(os.path.join(data, "privacy.json"), "w") as f:
            f.write('{"calendar": {"state": "authorized"}}')
        helper = bench.Helper(binary, home)
        cold, rows = one_pass(helper)
        warm = sorted(one_pass(helper)[0] for _ in range(WARM_PASSES))
        peak = helper.peak_memory_kb()
        helper.close()
        cache_bench = os.path.join(os.path.dirname(os.path.dirname(binary)), "bench", "calendar", "listing_cache_bench")
        held = subprocess.run([cache_bench, tree, "months"], check=True, capture_output=True, text=True,
                              env=dict(os.environ, TZ=bench.ZONE)).stdout.rstrip()
        return {"cold": cold, "warm": warm[len(warm) // 2], "rows": rows, "peak": peak, "held": held}


def main():
    binary = sys.argv[1]
    figures = {size: measure(binary, size) for size in SIZES}
    print(f"a year as 12 months, every page of {LIMIT}, one running helper, median of {WARM_PASSES} warm passes:")
    for size, f in figures.items():
        print(f"  {size:>6} events: {f['rows']} rows; cold pass {bench.ms(f['cold'])}, warm pass {bench.ms(f['warm'])}"
              f" ({f['warm'] / f['cold'] * 100:.0f} % of cold), {f['warm'] / f['rows'] * 1e6:.2f} µs a row warm;"
              f" peak memory {f['peak'] / 1024:.0f} MB")
        print("    " + f["held"].replace("\n", "\n    "))
    small, large = (figures[s]["warm"] / figures[s]["rows"] for s in SIZES)
    print(f"  warm cost per row, {SIZES[-1]} / {SIZES[0]} events: {large / small:.2f} (target at most 1.5)")


if __name__ == "__main__":
    main()

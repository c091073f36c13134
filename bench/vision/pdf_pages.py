#!/usr/bin/python3
"""The ten pages of one PDF through one running helper (ten vision.ocr requests sent at once),
beside the tesseract command on the same pages: page by page, and in as many processes at once
as this process may use cores, each with OMP_THREAD_LIMIT=1. The command's side includes
rendering each page with pdftoppm at the resolution the helper renders at (288 dpi for A4).
Prints wall time, CPU time (user + system of the processes, children included) and the
character error rate of each against the text drawn on the pages, medians over the runs, and
the ratios the helper is held to. Run it under taskset to pin it; it takes the cores it is given.

usage: pdf_pages.py HELPER FOLDER RUNS   (FOLDER as made by make_pages.py)"""

import concurrent.futures
import difflib
import json
import os
import resource
import statistics
import subprocess
import sys
import time
from pathlib import Path

PAGES = 10
COMMAND = ["tesseract", "--oem", "1", "--psm", "3", "-l", "chi_sim+eng"]


def children_cpu():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def timed(work):
    cpu, start = children_cpu(), time.perf_counter()
    texts = work()
    return time.perf_counter() - start, children_cpu() - cpu, texts


def through_helper(helper, pdf):
    requests = "".join(json.dumps({"id": p, "method": "vision.ocr", "params": {"path": str(pdf), "page": p}}) + "\n"
                       for p in range(1, PAGES + 1))
    done = subprocess.run([helper], input=requests, capture_output=True, text=True, check=True)
    texts = {}
    for line in done.stdout.splitlines():
        reply = json.loads(line)
        if not reply["ok"]:
            raise SystemExit(f"vision.ocr failed: {reply['error']}")
        texts[reply["id"]] = reply["result"]["text"]
    if len(texts) != PAGES:
        raise SystemExit(f"{len(texts)} replies for {PAGES} requests")
    return [texts[p] for p in range(1, PAGES + 1)]


def command_page(pdf, scratch, page, environment=None):
    picture = scratch / f"page-{page}"
    subprocess.run(["pdftoppm", "-r", "288", "-f", str(page), "-l", str(page), "-png", "-singlefile", str(pdf),
                    str(picture)], check=True, capture_output=True)
    done = subprocess.run(COMMAND[:1] + [f"{picture}.png", "-"] + COMMAND[1:], check=True, capture_output=True,
                          text=True, env=environment)
    return done.stdout


def page_by_page(pdf, scratch):
    return [command_page(pdf, scratch, p) for p in range(1, PAGES + 1)]


def in_parallel(pdf, scratch, processes):
    environment = dict(os.environ, OMP_THREAD_LIMIT="1")
    with concurrent.futures.ThreadPoolExecutor(processes) as pool:
        return list(pool.map(lambda p: command_page(pdf, scratch, p, environment), range(1, PAGES + 1)))


def squeezed(text):
    return "".join(text.split())


def error_rate(texts, truths):
    """Edits over drawn characters, blanks left out (the command spaces out Chinese text)."""
    edits = drawn = 0
    for text, truth in zip(texts, truths):
        a, b = squeezed(truth), squeezed(text)
        for tag, i1, i2, j1, j2 in difflib.SequenceMatcher(None, a, b, autojunk=False).get_opcodes():
            if tag != "equal":
                edits += max(i2 - i1, j2 - j1)
        drawn += len(a)
    return edits / drawn


def main(helper, folder, runs):
    folder = Path(folder)
    pdf = folder / "document.pdf"
    truths = [(folder / f"document_page_{p}.txt").read_text(encoding="utf-8") for p in range(1, PAGES + 1)]
    cores = len(os.sched_getaffinity(0))
    scratch = folder / "rendered"
    scratch.mkdir(exist_ok=True)
    ways = {
        "helper": lambda: through_helper(helper, pdf),
        "tesseract page by page": lambda: page_by_page(pdf, scratch),
        f"tesseract x{cores} processes, OMP_THREAD_LIMIT=1": lambda: in_parallel(pdf, scratch, cores),
    }
    results = {name: [] for name in ways}
    errors = {}
    for _ in range(int(runs)):
        for name, work in ways.items():  # in turns, so that a change of load falls on all alike
            wall, cpu, texts = timed(work)
            results[name].append((wall, cpu))
            errors[name] = error_rate(texts, truths)
    load = os.getloadavg()[0]
    print(f"{PAGES} pages of one A4 PDF (English and Chinese, chi_sim+eng), {cores} usable cores, "
          f"medians of {runs}, load average {load:.1f} at the end:")
    medians = {}
    for name, samples in results.items():
        wall = statistics.median(s[0] for s in samples)
        cpu = statistics.median(s[1] for s in samples)
        medians[name] = wall
        print(f"  {name:<44} {wall:6.1f} s wall ({min(s[0] for s in samples):.1f}-{max(s[0] for s in samples):.1f}),"
              f" {cpu:6.1f} CPU-s, error rate {errors[name] * 100:.2f} %")
    names = list(ways)
    print(f"  helper / page by page {medians[names[0]] / medians[names[1]]:.2f} (target at most 0.3), "
          f"helper / parallel command {medians[names[0]] / medians[names[2]]:.2f} (target at most 1.0)")


if __name__ == "__main__":
    main(*sys.argv[1:])

"""Occurrences of calendar files as python3-recurring-ical-events sees them (read by
corpus_compare_test).

Arguments: a folder and the files in it to read (paths relative to the folder). Prints one JSON
object per file on its own line: {"file", "status"} and, for "compared", the windows to list
(local date-time texts, at most ten years each, covering every year an event of the file starts
in) and the occurrences as [title, start, end, all_day] in the form of the helper's rows: for
all-day events day texts from the first day to the last (not the day after it), else local
date-time texts in this process's zone (TZ), floating times read as local times. Status "peer
cannot read" carries the reason; "no events" means the file holds no VEVENT with a start.
"""

import datetime
import json
import logging
import os
import sys
import warnings
import zoneinfo

import icalendar
import recurring_ical_events

logging.disable(logging.CRITICAL)
warnings.simplefilter("ignore")

ZONE = zoneinfo.ZoneInfo(os.environ.get("TZ", "UTC"))
YEARS_PER_WINDOW = 10  # 3652 or 3653 days: inside the helper's limit of 3660


def start_years(calendar):
    years = set()
    for event in calendar.walk("VEVENT"):
        try:
            value = event.decoded("DTSTART")
        except Exception:  # a start the peer cannot read is the peer's business below
            continue
        if isinstance(value, datetime.date):
            years.add(value.year)
    return sorted(years)


def windows_for(years):
    """Ten-year windows from the January before the first year not yet covered."""
    windows, covered_until = [], None
    for year in years:
        if covered_until is not None and year < covered_until:
            continue
        first = max(year - 1, 1971)
        windows.append((first, first + YEARS_PER_WINDOW))
        covered_until = first + YEARS_PER_WINDOW
    return windows


def local_text(value):
    """A date-time as the helper writes it: whole seconds, numeric offset."""
    if value.tzinfo is None:
        value = value.replace(tzinfo=ZONE)  # floating: the wall clock of this machine
    value = value.astimezone(ZONE).replace(microsecond=0)
    return value.isoformat()


def row_of(occurrence):
    start = occurrence.get("DTSTART").dt
    end_prop = occurrence.get("DTEND")
    end = end_prop.dt if end_prop is not None else start
    all_day = not isinstance(start, datetime.datetime)
    title = str(occurrence.get("SUMMARY", ""))

    def text(value):
        if isinstance(value, datetime.datetime):
            return value.date().isoformat() if all_day else local_text(value)
        if all_day:
            return value.isoformat()
        return local_text(datetime.datetime(value.year, value.month, value.day))

    if all_day and not isinstance(end, datetime.datetime) and end > start:
        end -= datetime.timedelta(days=1)  # rows name the last day, DTEND the day after it
    return [title, text(start), text(end), all_day]


def occurrences(calendar, windows):
    """Per occurrence, the most times any one window gives it (windows may overlap at an edge)."""
    most = {}
    for first, last in windows:
        counts = {}
        span = (datetime.datetime(first, 1, 1, tzinfo=ZONE), datetime.datetime(last, 1, 1, tzinfo=ZONE))
        for occurrence in recurring_ical_events.of(calendar).between(*span):
            key = json.dumps(row_of(occurrence))
            counts[key] = counts.get(key, 0) + 1
        for key, count in counts.items():
            most[key] = max(most.get(key, 0), count)
    rows = []
    for key, count in sorted(most.items()):
        rows.extend([json.loads(key)] * count)
    return rows


def report(folder, name):
    try:
        with open(os.path.join(folder, name), "rb") as stream:
            calendar = icalendar.Calendar.from_ical(stream.read())
    except Exception as error:
        return {"file": name, "status": "peer cannot read", "reason": f"{type(error).__name__}: {error}"[:200]}
    years = start_years(calendar)
    if not years:
        return {"file": name, "status": "no events"}
    windows = windows_for(years)
    try:
        rows = occurrences(calendar, windows)
    except Exception as error:
        return {"file": name, "status": "peer cannot read", "reason": f"{type(error).__name__}: {error}"[:200]}
    texts = [[f"{first}-01-01T00:00:00", f"{last}-01-01T00:00:00"] for first, last in windows]
    return {"file": name, "status": "compared", "windows": texts, "occurrences": rows}


def main():
    folder = sys.argv[1]
    for name in sys.argv[2:]:
        print(json.dumps(report(folder, name)), flush=True)


if __name__ == "__main__":
    main()

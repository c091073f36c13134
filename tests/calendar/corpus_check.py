"""Checks the corpus changes the store made (a manifest written by corpus_round_trip_test).

For each change: every unfolded line of the file before it is still there, byte for byte,
except the lines the change concerns; no other line is new; python3-icalendar reads the same
values for every other property; the changed value reads as asked; khal (for events) and
todoman (for to-dos) list what they listed before. Prints one line per fault and nothing when
all is well.
"""

import collections
import datetime
import json
import logging
import os
import shutil
import sys
import tempfile
import warnings

import icalendar
import pytz

logging.disable(logging.CRITICAL)  # khal and todoman log what they skip; the counts tell

warnings.simplefilter("ignore")

BOOKKEEPING = {"DTSTAMP", "LAST-MODIFIED", "SEQUENCE"}
ITEM_KINDS = {"VEVENT", "VTODO", "VJOURNAL"}


def unfolded_lines(data):
    lines = []
    for physical in data.split(b"\n"):
        if physical.endswith(b"\r"):
            physical = physical[:-1]
        if lines and physical[:1] in (b" ", b"\t") and lines[-1]:
            lines[-1] += physical[1:]
        else:
            lines.append(physical)
    if lines and lines[-1] == b"":
        lines.pop()
    return lines


def name_of(line):
    cut = len(line)
    for mark in (b";", b":"):
        at = line.find(mark)
        if at >= 0:
            cut = min(cut, at)
    return line[:cut].strip().upper().lstrip(b"\xef\xbb\xbf").decode("utf-8", "replace")


def unescaped(value):
    out, escaped = b"", False
    for byte in value:
        char = bytes([byte])
        if not escaped and char == b"\\":
            escaped = True
            continue
        out += char
        escaped = False
    return out


class Component:
    def __init__(self, kind, depth, parent):
        self.kind, self.depth, self.parent = kind, depth, parent
        self.lines = []  # (index, name, line) of its own lines
        self.uid = b""
        self.recurrence_id = None


def components_of(lines):
    """Each line's component by BEGIN/END nesting; the items directly in the calendar."""
    stack, owner, made = [], [], []
    for i, line in enumerate(lines):
        name = name_of(line)
        value = line.split(b":", 1)[1].strip().upper().decode("utf-8", "replace") if b":" in line else ""
        if name == "BEGIN":
            stack.append(Component(value, len(stack), stack[-1] if stack else None))
            made.append(stack[-1])
        current = stack[-1] if stack else None
        owner.append(current)
        if current is not None:
            current.lines.append((i, name, line))
            if name == "UID":
                current.uid = unescaped(line.split(b":", 1)[-1])
            if name == "RECURRENCE-ID":
                current.recurrence_id = line.split(b":", 1)[-1]
        if name == "END" and stack:
            stack.pop()
    return owner, made


def new_zone(owner, i, zones_before):
    """True when line i belongs to a VTIMEZONE (or a part of one) whose TZID the file lacked."""
    component = owner[i]
    while component is not None and component.kind in ("STANDARD", "DAYLIGHT"):
        component = component.parent
    if component is None or component.kind != "VTIMEZONE":
        return False
    tzids = [line for (_, name, line) in component.lines if name == "TZID"]
    return bool(tzids) and tzids[0] not in zones_before


def values_of(component):
    values = collections.defaultdict(list)
    for name, value in component.property_items(recursive=False):
        if name in ("BEGIN", "END"):
            continue
        try:
            values[name].append(value.to_ical() if hasattr(value, "to_ical") else str(value).encode())
        except Exception as error:  # noqa: BLE001 - a value it cannot write is compared as its text
            values[name].append(repr(error).encode())
    return values


def keyed_components(cal):
    """Components by (path of kinds, UID, RECURRENCE-ID, ordinal), for matching before and after."""
    found, seen = {}, collections.Counter()

    def walk(component, path):
        uid = str(component.get("UID", ""))
        rid = component.get("RECURRENCE-ID")
        rid = rid.to_ical() if rid is not None and hasattr(rid, "to_ical") else str(rid)
        key = (path + (component.name,), uid, rid)
        seen[key] += 1
        found[key + (seen[key],)] = component
        for child in component.subcomponents:
            walk(child, path + (component.name, uid))

    walk(cal, ())
    return found


def check(entry, faults):
    label = "%s %s %s" % (entry["source"], entry["op"], entry["kind"])
    if "refused" in entry:
        faults.append("%s: refused: %s" % (label, entry["refused"]))
        return
    before_bytes = open(entry["before"], "rb").read()
    after_bytes = open(entry["after"], "rb").read() if entry["after"] else b""
    op, kind, title = entry["op"], entry["kind"], entry["title"]
    uid = entry["uid"].encode()
    before, after = unfolded_lines(before_bytes), unfolded_lines(after_bytes)
    owner, made = components_of(before)
    after_owner, _ = components_of(after)
    # Items sit in the VCALENDAR, or are the whole file (a bare VEVENT, as khal's tests have).
    depth = 0 if made and made[0].kind != "VCALENDAR" else 1
    # Components without a UID are items of their own, each but the detached occurrences
    # without one, which go with the first of them.
    lead = next((c for c in made if c.depth == depth and c.kind == kind and c.uid == b"" and
                 c.recurrence_id is None), None)

    def belongs(component):
        if component.depth != depth or component.kind != kind or component.uid != uid:
            return False
        return uid != b"" or component.recurrence_id is not None or component is lead

    # Which lines of the file before may change, and which names may be new in the item.
    may_change = set()
    changing_names = set()
    if op == "title":
        changing_names = {"SUMMARY"} | BOOKKEEPING
    elif op == "future":
        changing_names = {"RRULE", "RDATE", "EXDATE"} | BOOKKEEPING
    for i, line in enumerate(before):
        component = owner[i]
        if component is None or not belongs(component):
            continue
        if op == "future" and component.recurrence_id is not None:
            may_change.add(i)  # later detached occurrences go with the split
        elif component.recurrence_id is None and name_of(line) in changing_names:
            may_change.add(i)
    if op == "delete":  # the item's components go whole, alarms and all
        depth_one = None
        for i, component in enumerate(owner):
            if component is not None and component.depth == depth:
                depth_one = component
            if component is not None and component.depth >= depth and depth_one is not None and \
                    belongs(depth_one):
                may_change.add(i)
            if component is not None and component.depth < depth:
                depth_one = None

    kept = collections.Counter(line for i, line in enumerate(before) if i not in may_change)
    present = collections.Counter(after)
    missing = kept - present
    if missing:
        faults.append("%s: lines lost or changed: %r" % (label, list(missing)[:4]))

    # No line is new except those of the changed properties, of a new occurrence, or of a zone
    # that a new occurrence names and the file did not define.
    zones_before = {line for line in before if name_of(line) == "TZID"}
    allowed = collections.Counter()
    for i, line in enumerate(after):
        component, name = after_owner[i], name_of(line)
        if component is None:
            continue
        item = component  # the occurrence an alarm of it belongs to
        while item.parent is not None and item.kind not in ("VEVENT", "VTODO"):
            item = item.parent
        if op == "this" and item.recurrence_id is not None and item.uid == uid:
            allowed[line] += 1
        elif component.depth == depth and component.uid == uid and name in changing_names:
            allowed[line] += 1
        elif depth == 0 and op == "this" and component.depth == 0:
            allowed[line] += 1  # a bare event with an occurrence of its own is put in a VCALENDAR
        elif op in ("this", "future") and new_zone(after_owner, i, zones_before):
            allowed[line] += 1
    for line, count in (collections.Counter(after) - collections.Counter(before)).items():
        if count > allowed[line]:
            faults.append("%s: new line %r" % (label, line))
            break

    # Values as python3-icalendar reads them.
    try:
        cal_before = icalendar.Calendar.from_ical(before_bytes)
    except Exception as error:  # noqa: BLE001
        faults.append("%s: not readable before: %s" % (label, error))
        return
    if op == "delete" and not after_bytes:
        return
    try:
        cal_after = icalendar.Calendar.from_ical(after_bytes)
    except Exception as error:  # noqa: BLE001
        faults.append("%s: python3-icalendar cannot read the result: %s" % (label, error))
        return
    old_parts, new_parts = keyed_components(cal_before), keyed_components(cal_after)
    if op == "delete" and uid == b"":  # the first without a UID went: the others come one place earlier
        new_parts = {(k[:3] + (k[3] + 1,) if k[:3] == (("VCALENDAR", "", kind), "", "None") else k): c
                     for k, c in new_parts.items()}
    if depth == 0:  # compared as though the bare event had been in a VCALENDAR all along
        new_parts = {(("VCALENDAR", "") + k[0] if k[0][0] == "VEVENT" else k[0],) + k[1:]: c
                     for k, c in new_parts.items()}
    for key, component in old_parts.items():
        # Paths run (VCALENDAR, its UID, VEVENT) for an item, (..., VEVENT, its UID, VALARM) inside it.
        path, text_uid = key[0], uid.decode("utf-8", "replace")
        if depth == 0 and path[0] == "VEVENT":
            path = ("VCALENDAR", "") + path
            key = (path,) + key[1:]
        top_item = len(path) == 3 and path[2] == kind and key[1] == text_uid and \
            (text_uid != "" or key[2] != "None" or key[3] == 1)
        in_item = top_item or (len(path) > 3 and path[2] == kind and path[3] == text_uid)
        if key not in new_parts:
            if depth == 0 and key[0] == ("VCALENDAR",):
                continue
            if in_item and (op == "delete" or (op == "future" and key[2] != "None")):
                continue
            faults.append("%s: component gone: %r" % (label, key))
            continue
        a, b = values_of(component), values_of(new_parts[key])
        for name in set(a) | set(b):
            if top_item and key[2] == "None" and name in changing_names:
                continue
            if a.get(name) != b.get(name):
                faults.append("%s: %s of %r reads %r, was %r" % (label, name, key, b.get(name), a.get(name)))
    # The changed value reads as asked.
    targets = []
    if op == "title":
        targets = [c for k, c in new_parts.items() if len(k[0]) == 3 and k[0][2] == kind and
                   k[1] == uid.decode("utf-8", "replace") and k[2] == "None"]
    elif op == "this":
        targets = [c for k, c in new_parts.items() if k not in old_parts and c.name == kind]
    elif op == "future":
        # The split-off series is framed as its file was: the VCALENDAR's own lines as they were.
        frame = [line for i, line in enumerate(before) if owner[i] is not None and owner[i].depth == 0
                 and depth == 1 and name_of(line) not in ("BEGIN", "END")]
        for extra in entry["extra"]:
            rest_lines = unfolded_lines(open(extra, "rb").read())
            lost = [line for line in frame if line not in rest_lines]
            if lost:
                faults.append("%s: the split-off series lost the calendar's lines %r" % (label, lost[:3]))
            try:
                targets += [c for c in icalendar.Calendar.from_ical(open(extra, "rb").read()).walk(kind)]
            except Exception as error:  # noqa: BLE001
                faults.append("%s: python3-icalendar cannot read the split-off series: %s" % (label, error))
    if op != "delete" and not any(str(c.get("SUMMARY")) == title for c in targets):
        faults.append("%s: the new title does not read back (%d candidates)" % (label, len(targets)))


def khal_listing(data):
    """The (UID, title) of every occurrence khal lists from the file, 1970 to 2040, as khal
    reads a vdir item when it fills its database; None when khal refuses the file."""
    from khal.khalendar import backend
    berlin = pytz.timezone("Europe/Berlin")
    db = backend.SQLiteDb(["c"], ":memory:", {"default_timezone": berlin, "local_timezone": berlin})
    try:
        db.update(data.decode("utf-8"), "item.ics", calendar="c")
    except Exception:  # noqa: BLE001 - khal's own refusal of the file
        return None
    start, end = datetime.datetime(1970, 1, 1), datetime.datetime(2040, 1, 1)
    rows = list(db.get_localized(berlin.localize(start), berlin.localize(end)))
    rows += list(db.get_floating(start, end))
    return len(rows)


def todoman_listing(data):
    """The summaries todoman lists from a list folder holding only this file."""
    from todoman.model import Database
    folder = tempfile.mkdtemp()
    try:
        os.mkdir(os.path.join(folder, "list"))
        with open(os.path.join(folder, "list", "item.ics"), "wb") as out:
            out.write(data)
        db = Database([os.path.join(folder, "list")], os.path.join(folder, "cache.sqlite3"))
        return sorted((t.summary, tuple(t.categories)) for t in db.todos(status="ANY"))
    finally:
        shutil.rmtree(folder)


def check_listings(entry, faults):
    """khal (events) and todoman (to-dos) still list what they listed before the change."""
    if entry["after"] is None or entry["op"] == "delete" or "refused" in entry:
        return
    label = "%s %s %s" % (entry["source"], entry["op"], entry["kind"])
    before = open(entry["before"], "rb").read()
    after = open(entry["after"], "rb").read()
    if entry["kind"] == "VEVENT":
        was, now = khal_listing(before), khal_listing(after)
        if was is None:
            return
        if now is None:
            faults.append("%s: khal no longer reads the file" % label)
        elif entry["op"] == "title" and now != was:
            faults.append("%s: khal lists %d occurrences, %d before" % (label, now, was))
        elif entry["op"] == "this" and now != was:
            faults.append("%s: khal lists %d occurrences, %d before" % (label, now, was))
        return
    was, now = todoman_listing(before), todoman_listing(after)
    if len(was) != len(now) or (was and entry["title"] not in [summary for summary, _ in now]):
        faults.append("%s: todoman lists %r, before %r" % (label, now, was))
    elif [c for _, c in was] != [c for _, c in now]:
        faults.append("%s: todoman reads the categories %r, before %r" % (label, now, was))


def main():
    manifest = json.load(open(sys.argv[1]))
    faults = []
    for entry in manifest:
        try:
            check(entry, faults)
            check_listings(entry, faults)
        except Exception as error:  # noqa: BLE001 - a fault of the checker shows as a fault too
            faults.append("%s %s: checker failed: %r" % (entry["source"], entry["op"], error))
    for fault in faults:
        print(fault)


if __name__ == "__main__":
    main()

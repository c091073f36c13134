"""Reads and changes single iCalendar and vCard files for the CalDAV sync test, as another
program on the synced copy would.

  dav_items.py same A B             exit 0 when both files hold the same properties (DTSTAMP,
                                    LAST-MODIFIED and REV, which a server may restamp, aside)
  dav_items.py retitle FILE TITLE   sets the SUMMARY of the file's event
"""
import sys

import icalendar
import vobject

RESTAMPED = {"DTSTAMP", "LAST-MODIFIED", "REV", "PRODID"}


def properties(path):
    text = open(path, encoding="utf-8").read()
    if path.endswith(".vcf"):
        card = vobject.readOne(text)
        return sorted((line.name, line.serialize()) for line in card.getChildren()
                      if line.name not in RESTAMPED)
    found = []
    for component in icalendar.Calendar.from_ical(text).walk():
        for name, value in component.property_items(recursive=False):
            if name not in RESTAMPED:
                found.append((component.name, name, value.to_ical() if hasattr(value, "to_ical") else value))
    return sorted(found, key=repr)


def main(argv):
    if argv[1] == "same":
        left, right = properties(argv[2]), properties(argv[3])
        if left != right:
            print("differ:\n", left, "\n", right)
            return 1
        return 0
    if argv[1] == "retitle":
        calendar = icalendar.Calendar.from_ical(open(argv[2], encoding="utf-8").read())
        for event in calendar.walk("VEVENT"):
            event["SUMMARY"] = argv[3]
        open(argv[2], "wb").write(calendar.to_ical())
        return 0
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))

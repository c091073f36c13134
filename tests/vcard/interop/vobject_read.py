"""Reads a file of vCards with vobject and prints, as JSON, what vobject makes of each card."""
import json
import sys

import vobject


def joined(part):
    # vobject gives a component that holds a comma list as a Python list
    return ",".join(part) if isinstance(part, list) else part


def entry(item, labels):
    row = {"value": item.value, "types": [t.lower() for t in item.params.get("TYPE", [])]}
    if item.group and item.group.lower() in labels:
        row["label"] = labels[item.group.lower()]
    return row


def card_row(card):
    c = card.contents
    labels = {i.group.lower(): i.value for i in c.get("x-ablabel", []) if i.group}
    row = {"tel": [entry(i, labels) for i in c.get("tel", [])],
           "email": [entry(i, labels) for i in c.get("email", [])],
           "url": [entry(i, labels) for i in c.get("url", [])],
           "adr": []}
    for item in c.get("adr", []):
        a = item.value
        address = entry(item, labels)
        address["value"] = [joined(p) for p in (a.box, a.extended, a.street, a.city, a.region, a.code, a.country)]
        row["adr"].append(address)
    if "n" in c:
        n = card.n.value
        row["n"] = [joined(p) for p in (n.family, n.given, n.additional, n.prefix, n.suffix)]
    for key in ("fn", "bday", "note", "uid", "x-addressbookserver-kind", "nickname"):
        if key in c:
            row[key] = c[key][0].value
    if "org" in c:
        row["org"] = card.org.value
    if "photo" in c:
        row["photo_bytes"] = len(card.photo.value)
    row["members"] = [i.value for i in c.get("x-addressbookserver-member", [])]
    return row


def main():
    with open(sys.argv[1], encoding="utf-8", newline="") as f:
        text = f.read()
    print(json.dumps([card_row(card) for card in vobject.readComponents(text)], ensure_ascii=False))


main()

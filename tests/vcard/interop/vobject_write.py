"""Writes vCards with vobject to the file named by the first argument and prints, as JSON, the
values it put in, so the reader under test can be checked against them."""
import json
import sys

import vobject

PEOPLE = [
    {"fn": "Zoë Ångström-Öberg", "n": ["Ångström-Öberg", "Zoë", "Maria", "Dr.", "PhD"],
     "org": ["Acme, Inc.", "R&D; Lab"],
     "tel": [("+49 170 1234567", ["CELL", "VOICE"]), ("030 123456", ["HOME"])],
     "email": [("zoe@example.org", ["INTERNET", "HOME"])],
     "adr": [(["", "Apt 4", "Hauptstraße 1", "Berlin", "", "10115", "Germany"], ["WORK"])],
     "bday": "1990-05-01",
     "note": "Met at the conference; said \"hi\", then: left.\n第二行 " + "漢字かなカナ" * 12},
    {"fn": "李雷", "n": ["李", "雷", "", "", ""], "org": ["北京大学"],
     "tel": [("+86 10 6275 1234", ["WORK", "FAX"])],
     "email": [("li.lei@example.cn", ["INTERNET"])],
     "adr": [(["PO 7", "", "海淀区颐和园路5号", "北京", "北京市", "100871", "中国"], ["HOME"])],
     "bday": "--07-14",
     "note": "back\\slash, comma; semicolon"},
]


def build(person):
    card = vobject.vCard()
    card.add("fn").value = person["fn"]
    family, given, additional, prefix, suffix = person["n"]
    card.add("n").value = vobject.vcard.Name(family=family, given=given, additional=additional,
                                             prefix=prefix, suffix=suffix)
    card.add("org").value = person["org"]
    for value, types in person["tel"]:
        tel = card.add("tel")
        tel.value = value
        tel.type_paramlist = types
    for value, types in person["email"]:
        email = card.add("email")
        email.value = value
        email.type_paramlist = types
    for parts, types in person["adr"]:
        adr = card.add("adr")
        box, extended, street, city, region, code, country = parts
        adr.value = vobject.vcard.Address(box=box, extended=extended, street=street, city=city,
                                          region=region, code=code, country=country)
        adr.type_paramlist = types
    card.add("bday").value = person["bday"]
    card.add("note").value = person["note"]
    return card


def main():
    with open(sys.argv[1], "w", encoding="utf-8", newline="") as f:
        for person in PEOPLE:
            f.write(build(person).serialize())
    print(json.dumps(PEOPLE, ensure_ascii=False))


main()

"""Prints, as JSON, every property of every card of each file as vobject reads it: group, name,
parameters and value. Called as `vobject_properties.py MODE FILE...`: MODE "plain" reads as khard
does, "qp" with vobject's quoted-printable soft breaks, "auto" plain and else qp. Each file maps
to {"mode": ..., "cards": [[property, ...], ...]}, or to null when vobject cannot read it."""
import hashlib
import json
import sys

import vobject


def value_text(value):
    if isinstance(value, bytes):
        return "bytes:" + hashlib.sha1(value).hexdigest()
    if isinstance(value, (list, tuple)):
        return [value_text(v) for v in value]
    if hasattr(value, "__dict__"):
        return {k: value_text(v) for k, v in sorted(vars(value).items())}
    return str(value)


def rows(card):
    out = []
    for line in card.getChildren():
        if not isinstance(line, vobject.base.ContentLine):
            continue
        params = {k: sorted(v) for k, v in line.params.items()}
        out.append({"group": line.group or "", "name": line.name, "params": params,
                    "bare": sorted(line.singletonparams), "value": value_text(line.value)})
    return sorted(out, key=lambda r: json.dumps(r, sort_keys=True))


def read(path, mode):
    with open(path, encoding="utf-8", newline="") as f:
        text = f.read()
    for qp in ([False, True] if mode == "auto" else [mode == "qp"]):
        try:
            cards = [rows(card) for card in vobject.readComponents(text, allowQP=qp)]
            return {"mode": "qp" if qp else "plain", "cards": cards}
        except Exception:  # vobject raises many kinds for a file it cannot read
            continue
    return None


def main():
    mode = sys.argv[1]
    print(json.dumps({path: read(path, mode) for path in sys.argv[2:]}, ensure_ascii=False))


main()

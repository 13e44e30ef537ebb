#!/usr/bin/env python3
"""vCards for the contact screens' tests, read and written with python3's vobject, independently of
the application's own vCard code.

  vcards.py read <file>...                        JSON: one list per file of its cards:
                                                  {"fn", "given", "family", "tel": [[value, types]],
                                                   "email": [values], "org", "title", "categories"}
  vcards.py write <file> <given> <family> <tel> <email>
                                                  one vCard 3.0 with those fields (empty: left out)
"""
import json
import sys

import vobject


def types(line):
    # vCard 3.0 writes TYPE=CELL, 2.1 a bare CELL.
    return sorted({t.upper() for t in line.params.get("TYPE", [])} | {t.upper() for t in line.singletonparams})


def describe(card):
    contents = card.contents
    name = card.n.value if hasattr(card, "n") else None
    return {
        "fn": card.fn.value if hasattr(card, "fn") else "",
        "given": str(name.given) if name else "",
        "family": str(name.family) if name else "",
        "tel": [[tel.value, types(tel)] for tel in contents.get("tel", [])],
        "email": [email.value for email in contents.get("email", [])],
        "org": [str(v) for o in contents.get("org", []) for v in o.value],
        "title": card.title.value if hasattr(card, "title") else "",
        "categories": [str(v) for c in contents.get("categories", []) for v in c.value],
    }


def read_text(text):
    return [describe(card) for card in vobject.readComponents(text)]


def main(argv):
    if argv[1] == "read":
        out = []
        for path in argv[2:]:
            with open(path, encoding="utf-8", errors="strict") as handle:
                out.append(read_text(handle.read()))
        print(json.dumps(out))
    elif argv[1] == "write":
        path, given, family, tel, email = argv[2:7]
        card = vobject.vCard()
        card.add("n").value = vobject.vcard.Name(family=family, given=given)
        card.add("fn").value = (given + " " + family).strip()
        if tel:
            line = card.add("tel")
            line.value = tel
            line.type_param = "CELL"
        if email:
            line = card.add("email")
            line.value = email
            line.type_param = "INTERNET"
        with open(path, "w", encoding="utf-8") as handle:
            handle.write(card.serialize())
    else:
        raise SystemExit("unknown command " + argv[1])


if __name__ == "__main__":
    main(sys.argv)

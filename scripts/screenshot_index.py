#!/usr/bin/python3
"""Writes index.html into a test run's screenshot folder: every screenshot, grouped by area (the
test binary that saved it) and by look (phone, tablet, right to left, largest text), with what the
harness's look checks found in it, from the folder's screenshots.jsonl (tests/support/ScreenHarness.h
writes one line per screenshot).

Usage: scripts/screenshot_index.py <screenshot folder>
"""
import html
import json
import os
import sys
from collections import defaultdict

LOOK_ORDER = ["phone", "tablet", "phone-rtl", "phone-largest-text"]


def look_key(look):
    return (LOOK_ORDER.index(look) if look in LOOK_ORDER else len(LOOK_ORDER), look)


def main(folder):
    entries = {}
    index_path = os.path.join(folder, "screenshots.jsonl")
    if os.path.exists(index_path):
        with open(index_path, encoding="utf-8") as lines:
            for line in lines:
                try:
                    entry = json.loads(line)
                except ValueError:
                    continue  # a line cut by a process that was stopped
                if os.path.exists(os.path.join(folder, entry.get("file", ""))):
                    entries[entry["file"]] = entry  # the last save of a name is the file on disk
    # Screenshots saved without a line (by an older harness) still show, under "other".
    for name in sorted(os.listdir(folder)):
        if name.endswith(".png") and name not in entries:
            entries[name] = {"file": name, "area": "other", "test": "", "look": "unknown"}
    areas = defaultdict(lambda: defaultdict(list))
    for entry in entries.values():
        areas[entry.get("area") or "other"][entry.get("look") or "unknown"].append(entry)

    out = ["<!DOCTYPE html>", '<html><head><meta charset="utf-8"><title>Screenshots</title>',
           "<style>body{font-family:sans-serif;margin:1em}figure{display:inline-block;margin:.5em;"
           "vertical-align:top}img{max-width:320px;max-height:480px;border:1px solid #ccc}"
           "figcaption{font-size:small;max-width:320px;word-break:break-all}.finding{color:#b00}"
           "</style></head><body>",
           "<h1>Screenshots (%d, %d with findings of the look checks)</h1>"
           % (len(entries), sum(1 for e in entries.values() if e.get("findings"))), "<ul>"]
    for area in sorted(areas):
        count = sum(len(shots) for shots in areas[area].values())
        out.append('<li><a href="#%s">%s</a> (%d)</li>' % (html.escape(area), html.escape(area), count))
    out.append("</ul>")
    for area in sorted(areas):
        out.append('<h2 id="%s">%s</h2>' % (html.escape(area), html.escape(area)))
        for look in sorted(areas[area], key=look_key):
            out.append("<h3>%s</h3>" % html.escape(look))
            for entry in sorted(areas[area][look], key=lambda e: e["file"]):
                name = html.escape(entry["file"])
                findings = "".join('<br><span class="finding">%s</span>' % html.escape(f)
                                   for f in entry.get("findings", []))
                out.append('<figure><a href="%s"><img src="%s" loading="lazy"></a>'
                           "<figcaption>%s<br>%s%s</figcaption></figure>"
                           % (name, name, name, html.escape(entry.get("test", "")), findings))
    out.append("</body></html>")
    with open(os.path.join(folder, "index.html"), "w", encoding="utf-8") as page:
        page.write("\n".join(out) + "\n")
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 2 or not os.path.isdir(sys.argv[1]):
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1]))

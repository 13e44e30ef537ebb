"""Reads what the diagnostics tool writes, for its tests, and prints JSON on stdout.

  report_tools.py html FILE  the HTML as python's html.parser sees it: the start and end tags
                             counted per name, the attribute names used, the rows of every table
                             (the text of each cell), the text of each <b> element and the whole
                             text
  report_tools.py mail FILE  an RFC 822 file read with python's email package: subject, the HTML
                             body, the attachments (name, type, size) with the zip listing
  report_tools.py zip FILE   the names in a zip archive and the text of its .html members
"""
import email
import email.policy
import io
import json
import sys
import zipfile
from html.parser import HTMLParser


class Outline(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.starts = {}
        self.ends = {}
        self.attributes = []
        self.rows = []
        self.row = None
        self.cell = None
        self.text = []
        self.bold = []
        self.bold_depth = 0

    def handle_starttag(self, tag, attrs):
        self.starts[tag] = self.starts.get(tag, 0) + 1
        self.attributes.extend(name for name, _ in attrs)
        if tag == "b":
            if self.bold_depth == 0:
                self.bold.append([])
            self.bold_depth += 1
        if tag == "tr":
            self.row = []
            self.rows.append(self.row)
        elif tag == "td" and self.row is not None:
            self.cell = []
            self.row.append(self.cell)

    def handle_startendtag(self, tag, attrs):
        # "<br/>": a start tag alone (no end tag is counted for it).
        self.handle_starttag(tag, attrs)

    def handle_endtag(self, tag):
        self.ends[tag] = self.ends.get(tag, 0) + 1
        if tag == "b" and self.bold_depth > 0:
            self.bold_depth -= 1
        if tag == "td":
            self.cell = None
        elif tag == "tr":
            self.row = None

    def handle_data(self, data):
        self.text.append(data)
        if self.bold_depth > 0:
            self.bold[-1].append(data)
        if self.cell is not None:
            self.cell.append(data)


def outline(text):
    parser = Outline()
    parser.feed(text)
    parser.close()
    return {
        "starts": parser.starts,
        "ends": parser.ends,
        "attributes": sorted(set(parser.attributes)),
        "rows": [[" ".join("".join(cell).split()) for cell in row] for row in parser.rows],
        "bold": [" ".join("".join(texts).split()) for texts in parser.bold],
        "text": " ".join("".join(parser.text).split()),
    }


def mail(path):
    with open(path, "rb") as handle:
        message = email.message_from_binary_file(handle, policy=email.policy.default)
    html = message.get_body(preferencelist=("html",))
    attachments = []
    for part in message.iter_attachments():
        data = part.get_payload(decode=True) or b""
        entry = {"name": part.get_filename(), "type": part.get_content_type(), "size": len(data)}
        if part.get_content_type() == "application/zip":
            with zipfile.ZipFile(io.BytesIO(data)) as archive:
                entry["names"] = sorted(archive.namelist())
        attachments.append(entry)
    return {
        "subject": message["subject"],
        "to": message["to"] or "",
        "html": html.get_content() if html is not None else None,
        "attachments": attachments,
    }


def zip_listing(path):
    with zipfile.ZipFile(path) as archive:
        names = sorted(archive.namelist())
        texts = {name: archive.read(name).decode("utf-8") for name in names if name.endswith(".html")}
        bad = archive.testzip()
    return {"names": names, "html": texts, "bad": bad}


def main():
    kind, path = sys.argv[1], sys.argv[2]
    if kind == "html":
        with open(path, encoding="utf-8") as handle:
            result = outline(handle.read())
    elif kind == "mail":
        result = mail(path)
        if result["html"] is not None:
            result["outline"] = outline(result["html"])
    else:
        result = zip_listing(path)
    json.dump(result, sys.stdout)


if __name__ == "__main__":
    main()

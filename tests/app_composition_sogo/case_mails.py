#!/usr/bin/env python3
"""Mails of a case of the composed message screen, put into alice's INBOX over IMAP (python3's email
and imaplib), and what python3's email package reads of them.

  case_mails.py append <subject> html        an HTML mail with a plain-text alternative: marked and
                                             bold words and a link
  case_mails.py append <subject> html-only   the same HTML without an alternative
  case_mails.py append <subject> plain       a plain-text mail
  case_mails.py append <subject> cards       a mail with contact cards attached: "Windows-1252.vcf",
                                             "ISO-8859-1.vcf" (values labelled with their CHARSET),
                                             "UTF-8.vcf" and "UTF-16.vcf" (the whole file in that
                                             encoding), each of "Jürgen Müller-Łukasz" or, for the
                                             single-byte sets, "Jürgen Müller"
  case_mails.py text <subject>               the paragraphs of the INBOX message with that subject as
                                             the email package reads its body (the HTML's
                                             paragraphs, else the plain text's lines), and the
                                             links' addresses: {"paragraphs": [...], "links": [...]}
"""
import imaplib
import json
import sys
import time
from email import message_from_bytes, policy
from email.message import EmailMessage
from email.utils import formatdate
from html.parser import HTMLParser

HOST = "127.0.0.1"
IMAP_PORT = 20143
USER, PASSWORD = "alice", "alice-secret-1"

HTML = ("<html><body><p>An <mark><b>HTML</b></mark> message with <i>formatting</i>.</p>"
        "<p>Second paragraph with a <a href=\"https://example.test/more\">link</a>.</p></body></html>")
HTML_AS_TEXT = "An HTML message with formatting.\n\nSecond paragraph with a link.\n"
PLAIN = "Hello Alice,\n\nthe meeting moves to Thursday at 10:00 in room 4.\n\nGr\u00fc\u00dfe, Bob\n"


def card(encoding, charset_label):
    # A card whose name and organisation are written in `encoding`; labelled with CHARSET= when
    # `charset_label` names it (the way older address books write their cards).
    given, family = ("J\u00fcrgen", "M\u00fcller") if charset_label else ("J\u00fcrgen", "M\u00fcller-\u0141ukasz")
    label = f";CHARSET={charset_label}" if charset_label else ""
    lines = ["BEGIN:VCARD", "VERSION:2.1",
             f"N{label}:{family};{given};;;",
             f"FN{label}:{given} {family}",
             f"ORG{label}:Stra\u00dfenbau K\u00f6ln",
             "EMAIL;INTERNET:juergen@example.test",
             "END:VCARD", ""]
    return "\r\n".join(lines).encode(encoding)


CARDS = [
    ("Windows-1252.vcf", card("cp1252", "Windows-1252")),
    ("ISO-8859-1.vcf", card("iso-8859-1", "ISO-8859-1")),
    ("UTF-8.vcf", card("utf-8", None)),
    ("UTF-16.vcf", card("utf-16", None)),
]


def mail(subject, kind):
    message = EmailMessage()
    message["From"] = "Bob <bob@example.test>"
    message["To"] = "Alice <alice@example.test>"
    message["Subject"] = subject
    message["Date"] = formatdate(time.time(), localtime=False, usegmt=True)
    if kind == "html":
        message.set_content(HTML_AS_TEXT)
        message.add_alternative(HTML, subtype="html")
    elif kind == "html-only":
        message.set_content(HTML, subtype="html")
    elif kind == "plain":
        message.set_content(PLAIN)
    elif kind == "cards":
        message.set_content("The contacts are attached.\n")
        for name, data in CARDS:
            message.add_attachment(data, maintype="text", subtype="x-vcard", filename=name)
    else:
        raise SystemExit(f"unknown kind {kind}")
    return message


def connect():
    imap = imaplib.IMAP4(HOST, IMAP_PORT)
    imap.login(USER, PASSWORD)
    return imap


def append(subject, kind):
    imap = connect()
    try:
        data = mail(subject, kind).as_bytes().replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")
        typ, answer = imap.append("INBOX", None, imaplib.Time2Internaldate(time.time()), data)
        if typ != "OK":
            raise SystemExit("APPEND failed: %r" % (answer,))
    finally:
        imap.logout()


class Reader(HTMLParser):
    def __init__(self):
        super().__init__()
        self.paragraphs, self.links, self.current = [], [], None

    def handle_starttag(self, tag, attrs):
        if tag == "p":
            self.current = ""
        if tag == "a":
            self.links.extend(value for name, value in attrs if name == "href")

    def handle_endtag(self, tag):
        if tag == "p" and self.current is not None:
            self.paragraphs.append(" ".join(self.current.split()))
            self.current = None

    def handle_data(self, data):
        if self.current is not None:
            self.current += data


def text(subject):
    imap = connect()
    try:
        imap.select("INBOX", readonly=True)
        typ, found = imap.uid("SEARCH", None, "SUBJECT", f'"{subject}"')
        uids = found[0].split() if typ == "OK" and found and found[0] else []
        if not uids:
            raise SystemExit(f"no message {subject!r} in the Inbox")
        typ, data = imap.uid("FETCH", uids[-1], "(BODY.PEEK[])")
        raw = next(part[1] for part in data if isinstance(part, tuple))
    finally:
        imap.logout()
    parsed = message_from_bytes(raw, policy=policy.default)
    body = parsed.get_body(preferencelist=("html", "plain"))
    if body.get_content_subtype() == "html":
        reader = Reader()
        reader.feed(body.get_content())
        print(json.dumps({"paragraphs": reader.paragraphs, "links": reader.links}))
    else:
        lines = [line.strip() for line in body.get_content().splitlines() if line.strip()]
        print(json.dumps({"paragraphs": lines, "links": []}))


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "append":
        append(sys.argv[2], sys.argv[3])
    elif len(sys.argv) == 3 and sys.argv[1] == "text":
        text(sys.argv[2])
    else:
        raise SystemExit(__doc__)

#!/usr/bin/env python3
"""The server side of the message body tests: mails sent to alice through the real server's SMTP
port (python3's smtplib and email), and their text as the email package reads it.

  bodies.py send <tag> <listener-base-url>   send three messages "<tag> hostile", "<tag> related" and
                                             "<tag> foreign" from bob; prints nothing
  bodies.py text <tag>                       the paragraphs of "<tag> hostile" in alice's Inbox (over
                                             IMAP) as the email package decodes its HTML part and
                                             html.parser reads it, as JSON
"""
import imaplib
import json
import os
import smtplib
import struct
import sys
import zlib
from email import message_from_bytes, policy
from email.message import EmailMessage
from html.parser import HTMLParser

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
import imap_messages  # noqa: E402

HOST = "127.0.0.1"
SMTP_PORT = 20025
IMAP_PORT = 20143
USER, PASSWORD = "alice", "alice-secret-1"


def png(width, height, rgb):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    rows = b"".join(b"\0" + bytes(rgb) * width for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


# A 2 x 2 red picture.
PICTURE = png(2, 2, (255, 0, 0))


def hostile_html(base):
    return f"""<html><head><title>Untouched</title>
<meta http-equiv="refresh" content="0;url={base}/refresh">
<link rel="stylesheet" href="{base}/style.css"></head>
<body>
<p id="marker">Grüße aus Köln – the quarterly figures are attached.</p>
<p>Second paragraph: 5 &lt; 7 &amp; “quotes” stay text.</p>
<script>document.title = 'pwned'; document.getElementById('marker').textContent = 'script ran';</script>
<img id="broken" src="x" onerror="document.title = 'pwned by handler'">
<a id="js" href="javascript:document.title = 'pwned by link'">Open the figures</a>
<iframe id="frame" src="{base}/frame"></iframe>
<form id="form" action="{base}/form" method="post"><input name="a" value="b"><input type="submit" value="Send"></form>
<p id="styled">Styled from afar</p>
<img id="remote" src="{base}/pic.gif" width="40" height="40">
<p>Call <a id="tel" href="tel:+492211234567">+49 221 1234567</a> or see <a id="web" href="https://example.test/figures">the figures online</a></p>
</body></html>"""


def message(tag, kind):
    m = EmailMessage()
    m["From"] = "Bob <bob@example.test>"
    m["To"] = "Alice <alice@example.test>"
    m["Subject"] = f"{tag} {kind}"
    return m


def send(tag, base):
    hostile = message(tag, "hostile")
    hostile.set_content("Plain text of the hostile message.\n")
    hostile.add_alternative(hostile_html(base), subtype="html")

    related = message(tag, "related")
    related.set_content("The picture is inline.\n")
    related.add_alternative(f'<html><body><p>Inline picture:</p>'
                            f'<img id="inline" src="cid:picture-{tag}@example.test" width="40" height="40">'
                            f'</body></html>', subtype="html")
    related.get_payload()[1].add_related(PICTURE, "image", "png", cid=f"<picture-{tag}@example.test>",
                                         filename="picture.png")

    foreign = message(tag, "foreign")
    foreign.set_content("Names another message's picture.\n")
    foreign.add_alternative(f'<html><body><p>Foreign picture:</p>'
                            f'<img id="foreign" src="cid:picture-{tag}@example.test" width="40" height="40">'
                            f'</body></html>', subtype="html")
    with smtplib.SMTP(HOST, SMTP_PORT, timeout=30) as smtp:
        for m in (hostile, related, foreign):
            smtp.send_message(m)


class Paragraphs(HTMLParser):
    def __init__(self):
        super().__init__()
        self.paragraphs, self.current = [], None

    def handle_starttag(self, tag, attrs):
        if tag == "p":
            self.current = ""

    def handle_endtag(self, tag):
        if tag == "p" and self.current is not None:
            self.paragraphs.append(" ".join(self.current.split()))
            self.current = None

    def handle_data(self, data):
        if self.current is not None:
            self.current += data


def text(tag):
    # The message as the server keeps it, read over IMAP and decoded by the email package.
    imap = imaplib.IMAP4(HOST, IMAP_PORT)
    imap.login(USER, PASSWORD)
    imap.select("INBOX", readonly=True)
    found = imap_messages.uids(imap, "SUBJECT", f'"{tag} hostile"')
    raw = imap_messages.whole_message(imap, found[-1]) if found else None
    imap.logout()
    if raw is None:
        sys.exit("the hostile message is not in the Inbox")
    parsed = message_from_bytes(raw, policy=policy.default)
    html = parsed.get_body(preferencelist=("html",)).get_content()
    parser = Paragraphs()
    parser.feed(html)
    print(json.dumps(parser.paragraphs))


if __name__ == "__main__":
    if sys.argv[1] == "send":
        send(sys.argv[2], sys.argv[3])
    elif sys.argv[1] == "text":
        text(sys.argv[2])
    else:
        sys.exit(f"unknown command {sys.argv[1]}")

#!/usr/bin/env python3
"""A mail whose body shows one inline picture many times, put into alice's INBOX over IMAP (python3's
email and imaplib), for the page's bound on the parts it is served.

  many_pictures.py append <subject> <count>   bob's mail: <count> pictures of the one part
                                              "noise@vq.example" (a 100 x 100 PNG carrying 3 MB in a
                                              chunk of its own, so that the page's bound is passed
                                              by a few dozen), each under a spelling of its own of
                                              the content id (some letters percent-encoded: one
                                              address would be fetched once), without sizes
"""
import imaplib
import os
import struct
import sys
import time
import zlib
from email.message import EmailMessage
from email.utils import formatdate

HOST = "127.0.0.1"
IMAP_PORT = 20143
USER, PASSWORD = "alice", "alice-secret-1"
CONTENT_ID = "noise@vq.example"


def picture():
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    width = height = 100
    rows = b"".join(b"\0" + bytes((40, 120, 200)) * width for _ in range(height))
    # An ancillary chunk of noise that decoders skip: the picture weighs 3 MB and shows 100 x 100.
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"vqNz", os.urandom(3 * 1000 * 1000)) + chunk(b"IDAT", zlib.compress(rows)) +
            chunk(b"IEND", b""))


def spelling(k):
    """The content id with the letters that the bits of k choose percent-encoded."""
    return "".join(f"%{ord(c):02x}" if (k >> (i % 8)) & 1 else c for i, c in enumerate(CONTENT_ID))


def append(subject, count):
    message = EmailMessage()
    message["From"] = "Bob <bob@example.test>"
    message["To"] = "Alice <alice@example.test>"
    message["Subject"] = subject
    message["Date"] = formatdate(time.time(), localtime=False, usegmt=True)
    message.set_content("The pictures are in the HTML part.\n")
    images = "".join(f'<img src="cid:{spelling(k)}"> ' for k in range(count))
    message.add_alternative(f"<html><body><p>{subject}: the same picture {count} times.</p>"
                            f"<p>{images}</p></body></html>", subtype="html")
    message.get_payload()[1].add_related(picture(), maintype="image", subtype="png", cid=f"<{CONTENT_ID}>",
                                         filename="noise.png", disposition="inline")
    imap = imaplib.IMAP4(HOST, IMAP_PORT)
    try:
        imap.login(USER, PASSWORD)
        typ, answer = imap.append("INBOX", None, imaplib.Time2Internaldate(time.time()),
                                  message.as_bytes().replace(b"\r\n", b"\n").replace(b"\n", b"\r\n"))
        if typ != "OK":
            raise SystemExit("APPEND failed: %r" % (answer,))
    finally:
        imap.logout()


if __name__ == "__main__":
    if len(sys.argv) != 4 or sys.argv[1] != "append":
        raise SystemExit(__doc__)
    append(sys.argv[2], int(sys.argv[3]))

#!/usr/bin/env python3
"""The server side of the attachment table tests: one mail to alice through the real server's SMTP
port with three attachments (python3's email and smtplib).

  attachments.py send <tag>   sends "<tag> attachments" from bob with notes.txt, photo.png and
                              data.bin (about 600 KB); prints {name: sha256} as JSON
  attachments.py browse <tag> sends "<tag> Überblick" from "Zoë Ångström" with "Résumé draft.txt"
                              and tiny.txt, and "<tag> photos" from bob with photo.png and
                              archive.bin (each file of its own size); prints {name: sha256}
"""
import hashlib
import json
import random
import smtplib
import struct
import sys
import zlib
from email.message import EmailMessage

HOST = "127.0.0.1"
SMTP_PORT = 20025


def png(width, height):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    rows = b"".join(b"\0" + b"".join(bytes(((x * 5) % 256, (y * 7) % 256, 90)) for x in range(width))
                    for y in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def send(tag):
    generator = random.Random(tag)
    files = [
        ("notes.txt", b"Meeting notes for the quarter.\n" * 40, ("text", "plain")),
        ("photo.png", png(40, 30), ("image", "png")),
        ("data.bin", bytes(generator.getrandbits(8) for _ in range(600 * 1024)), ("application", "octet-stream")),
    ]
    message = EmailMessage()
    message["From"] = "Bob <bob@example.test>"
    message["To"] = "Alice <alice@example.test>"
    message["Subject"] = f"{tag} attachments"
    message.set_content("Three files are attached.\n")
    for name, data, (maintype, subtype) in files:
        message.add_attachment(data, maintype=maintype, subtype=subtype, filename=name)
    with smtplib.SMTP(HOST, SMTP_PORT, timeout=60) as smtp:
        smtp.send_message(message)
    print(json.dumps({name: hashlib.sha256(data).hexdigest() for name, data, _ in files}))


def browse(tag):
    generator = random.Random(tag)
    mails = [
        ("Zoë Ångström <zoe@example.test>", f"{tag} Überblick",
         [("Résumé draft.txt", "Quarterly résumé.\n".encode() * 120, ("text", "plain")),
          ("tiny.txt", b"tiny\n", ("text", "plain"))]),
        ("Bob <bob@example.test>", f"{tag} photos",
         [("photo.png", png(40, 30), ("image", "png")),
          ("archive.bin", bytes(generator.getrandbits(8) for _ in range(40 * 1024)), ("application", "octet-stream"))]),
    ]
    sums = {}
    with smtplib.SMTP(HOST, SMTP_PORT, timeout=60) as smtp:
        for sender, subject, files in mails:
            message = EmailMessage()
            message["From"] = sender
            message["To"] = "Alice <alice@example.test>"
            message["Subject"] = subject
            message.set_content("Files are attached.\n")
            for name, data, (maintype, subtype) in files:
                message.add_attachment(data, maintype=maintype, subtype=subtype, filename=name)
                sums[name] = hashlib.sha256(data).hexdigest()
            smtp.send_message(message)
    print(json.dumps(sums))


if __name__ == "__main__":
    if sys.argv[1] == "send":
        send(sys.argv[2])
    elif sys.argv[1] == "browse":
        browse(sys.argv[2])
    else:
        sys.exit(f"unknown command {sys.argv[1]}")

#!/usr/bin/env python3
"""The server side of the message screen's tests: mails sent to alice through the real server's SMTP
port (python3's email and smtplib), S/MIME mails made with the openssl command line, folders made
over IMAP, and the messages' text as python3's email package reads them.

  mails.py send <tag> <listener-base-url>        sends "<tag> plain", "<tag> html", "<tag> hostile",
                                                 "<tag> related", "<tag> long" and "<tag> attachments"
                                                 from bob
  mails.py smime <tag> <pki-folder>              sends "<tag> smime <kind>" for the kinds trusted,
                                                 untrusted, expired, tampered, encrypted and other,
                                                 signed or encrypted with the folder's certificates
  mails.py text <subject>                        the paragraphs of alice's Inbox message with that
                                                 subject, as the email package decodes its body
                                                 (HTML paragraphs, else the plain text's lines), JSON
  mails.py mkdir <name> / rmdir <name>           makes / removes a folder of alice's over IMAP
"""
import importlib.util
import json
import os
import smtplib
import subprocess
import sys
import tempfile
from email import message_from_bytes, policy
from email.message import EmailMessage

# The message body tests' pictures and paragraph reader, the controller tests' IMAP connection.
HERE = os.path.dirname(os.path.abspath(__file__))


def load(name, path):
    spec = importlib.util.spec_from_file_location(name, os.path.join(HERE, path))
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


bodies = load("bodies", "../messagebody_sogo/bodies.py")
HOST, SMTP_PORT, Paragraphs, png = bodies.HOST, bodies.SMTP_PORT, bodies.Paragraphs, bodies.png
connect = load("controller_mailbox", "../../activesync_controller_sogo/mailbox.py").connect
imap_messages = load("imap_messages", "../../support/imap_messages.py")

FROM = "Bob Builder <bob@example.test>"
TO = "Alice <alice@example.test>"


def message(tag, kind, sender=FROM):
    m = EmailMessage()
    m["From"] = sender
    m["To"] = TO
    m["Cc"] = "Carl <carl@example.test>"
    m["Subject"] = f"{tag} {kind}"
    return m


def hostile_html(base):
    return f"""<html><head><title>Untouched</title>
<meta http-equiv="refresh" content="0;url={base}/refresh">
<link rel="stylesheet" href="{base}/style.css"></head>
<body>
<p>Grüße aus Köln – the quarterly figures are attached.</p>
<p>Second paragraph: 5 &lt; 7 &amp; “quotes” stay text.</p>
<script>document.title = 'pwned'; document.body.insertAdjacentText('beforeend', 'script ran');</script>
<img src="x" onerror="document.body.insertAdjacentText('beforeend', 'handler ran')">
<p><a href="javascript:document.body.insertAdjacentText('beforeend', 'link ran')">Open the figures</a></p>
<iframe src="{base}/frame"></iframe>
<form action="{base}/form" method="post"><input name="a" value="b"><input type="submit" value="Send"></form>
<p style="background: url('{base}/background.png')">Styled from afar</p>
<img src="{base}/pic.png" width="40" height="40">
</body></html>"""


def send(tag, base):
    plain = message(tag, "plain")
    plain.set_content("Hello Alice,\n\nthe meeting moves to Thursday at 10:00 in room 4.\n\nGrüße, Bob\n")

    html = message(tag, "html")
    html.set_content("The HTML message.\n")
    html.add_alternative("<html><body><p>An <b>HTML</b> message with <i>formatting</i>.</p>"
                         "<p>Second paragraph with a <a href=\"https://example.test/more\">link</a>.</p>"
                         "</body></html>", subtype="html")

    hostile = message(tag, "hostile")
    hostile.set_content("Plain text of the hostile message.\n")
    hostile.add_alternative(hostile_html(base), subtype="html")

    related = message(tag, "related")
    related.set_content("Two pictures are inline.\n")
    related.add_alternative(f'<html><body><p>Two pictures:</p>'
                            f'<img src="cid:red-{tag}@example.test" width="40" height="40">'
                            f'<img src="cid:green-{tag}@example.test" width="40" height="40">'
                            f'</body></html>', subtype="html")
    body = related.get_payload()[1]
    body.add_related(png(2, 2, (255, 0, 0)), "image", "png", cid=f"<red-{tag}@example.test>", filename="red.png")
    body.add_related(png(2, 2, (0, 160, 0)), "image", "png", cid=f"<green-{tag}@example.test>",
                     filename="green.png")

    long = message(tag, "long")
    paragraphs = "".join(f"<p>Paragraph {n} of a long message, written to be longer than what the "
                         f"first download brings.</p>" for n in range(1, 1201))
    long.set_content("The long message.\n")
    long.add_alternative(f"<html><body>{paragraphs}<p>The very last paragraph.</p></body></html>",
                         subtype="html")

    attachments = message(tag, "attachments")
    attachments.set_content("The report and the notes are attached.\n")
    attachments.add_attachment(b"%PDF-1.4\n% a small file\n", maintype="application", subtype="pdf",
                               filename="report.pdf")
    attachments.add_attachment("Notes for the meeting.\n".encode(), maintype="text", subtype="plain",
                               filename="notes.txt")

    with smtplib.SMTP(HOST, SMTP_PORT, timeout=30) as smtp:
        for m in (plain, html, hostile, related, long, attachments):
            smtp.send_message(m)


def openssl(*arguments, data=None, cwd=None):
    return subprocess.run(["openssl", *arguments], input=data, capture_output=True, check=True, cwd=cwd).stdout


def inner_part(kind):
    part = EmailMessage()
    part.set_content(f"<html><body><p>The {kind} S/MIME message about the quarterly figures.</p></body></html>",
                     subtype="html")
    return part.as_bytes(policy=policy.SMTP)


def with_headers(tag, kind, sender, smime):
    headers = (f"From: {sender}\r\nTo: {TO}\r\nSubject: {tag} smime {kind}\r\n").encode()
    return headers + smime.replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")


def smime(tag, pki):
    work = tempfile.mkdtemp()
    # A signer nobody vouches for: a certificate of its own making.
    openssl("req", "-x509", "-new", "-newkey", "rsa:2048", "-nodes", "-keyout", f"{work}/self.key",
            "-out", f"{work}/self.pem", "-days", "30", "-subj", "/CN=Bob Self/emailAddress=bob@example.test",
            "-addext", "subjectAltName=email:bob@example.test")
    chain = os.path.join(pki, "chain.pem")

    def signed(kind, cert, key, extra=()):
        return openssl("cms", "-sign", "-signer", cert, "-inkey", key, *extra, data=inner_part(kind))

    mails = []
    mails.append(with_headers(tag, "trusted", FROM,
                              signed("trusted", f"{pki}/vq-bob.pem", f"{pki}/vq-bob.key", ("-certfile", chain))))
    mails.append(with_headers(tag, "untrusted", FROM, signed("untrusted", f"{work}/self.pem", f"{work}/self.key")))
    mails.append(with_headers(tag, "expired", "Expired <expired@example.com>",
                              signed("expired", f"{pki}/expired.pem", f"{pki}/expired.key", ("-certfile", chain))))
    tampered = signed("tampered", f"{pki}/vq-bob.pem", f"{pki}/vq-bob.key", ("-certfile", chain))
    mails.append(with_headers(tag, "tampered", FROM, tampered.replace(b"quarterly figures", b"changed figures")))
    mails.append(with_headers(tag, "encrypted", FROM,
                              openssl("cms", "-encrypt", "-aes256", f"{pki}/vq-alice.pem", data=inner_part("encrypted"))))
    mails.append(with_headers(tag, "other", FROM,
                              openssl("cms", "-encrypt", "-aes256", f"{pki}/vq-bob.pem", data=inner_part("other"))))
    with smtplib.SMTP(HOST, SMTP_PORT, timeout=30) as smtp:
        for raw in mails:
            smtp.sendmail("bob@example.test", ["alice@example.test"], raw)


def text(subject):
    imap = connect()
    imap.select("INBOX", readonly=True)
    found = imap_messages.uids(imap, "SUBJECT", f'"{subject}"')
    raw = imap_messages.whole_message(imap, found[-1]) if found else None
    imap.logout()
    if raw is None:
        sys.exit(f"no message {subject} in the Inbox")
    parsed = message_from_bytes(raw, policy=policy.default)
    html = parsed.get_body(preferencelist=("html",))
    if html is not None:
        parser = Paragraphs()
        parser.feed(html.get_content())
        print(json.dumps(parser.paragraphs))
    else:
        lines = [line.strip() for line in parsed.get_body(preferencelist=("plain",)).get_content().splitlines()]
        print(json.dumps([line for line in lines if line]))


def mkdir(name):
    imap = connect()
    imap.create(f'"{name}"')
    imap.logout()


def rmdir(name):
    imap = connect()
    imap.delete(f'"{name}"')
    imap.logout()


if __name__ == "__main__":
    command = sys.argv[1]
    if command == "send":
        send(sys.argv[2], sys.argv[3])
    elif command == "smime":
        smime(sys.argv[2], sys.argv[3])
    elif command == "text":
        text(sys.argv[2])
    elif command == "mkdir":
        mkdir(sys.argv[2])
    elif command == "rmdir":
        rmdir(sys.argv[2])
    else:
        sys.exit(f"unknown command {command}")

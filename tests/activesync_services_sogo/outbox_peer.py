#!/usr/bin/env python3
"""The server side of the outbox's tests: bob's mail with attachments delivered by SMTP (python3's
smtplib), and any user's copies read over IMAP (imaplib) and parsed with python3's email package,
independently of the ActiveSync client.

  outbox_peer.py deliver <subject>           bob -> alice, a text body and two attachments; prints
                                             JSON {"attachments": [{"filename", "sha256", "size"}]}
  outbox_peer.py read <user> <subject>       JSON list of the user's messages whose subject holds
                                             <subject>, in every folder: {"mailbox", "subject",
                                             "from", "to", "cc", "text", "alltext", "html",
                                             "attachments": [...], "parts", "headers"
                                             (lower-case names of the reply, priority, Bcc
                                             and marking headers present), "related" (the
                                             parts of a multipart/related beside its HTML:
                                             {"cid", "sha256"})}
  outbox_peer.py read-body <user> <text>     the same for the messages of the user's INBOX whose
                                             text holds <text> (a message sent without a subject)
  outbox_peer.py raw <user> <subject>        JSON list of the base64 of those messages as stored
  outbox_peer.py purge <subject>             deletes alice's and bob's messages whose subject holds it
  outbox_peer.py purge-body <text>           deletes alice's and bob's messages in their INBOX and
                                             Sent folders whose text holds it (a text search reads
                                             every message: kept to those folders)
"""
import base64
import hashlib
import imaplib
import json
import os
import smtplib
import sys
from email import policy
from email.message import EmailMessage
from email.parser import BytesParser
from email.utils import getaddresses

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import imap_messages  # noqa: E402

HOST = "127.0.0.1"
SMTP_PORT = 20025
IMAP_PORT = 20143
USERS = {"alice": "alice-secret-1", "bob": "bob-secret-2"}


def attachment_payloads(subject):
    # Deterministic bytes per subject: a binary file and a text file.
    seed = hashlib.sha256(subject.encode()).digest()
    binary = b"".join(hashlib.sha256(seed + bytes([i])).digest() for i in range(256)) + bytes(range(256))
    text = ("Line of the attached report for %s.\n" % subject * 40).encode()
    return [("data.bin", "application", "octet-stream", binary), ("report.txt", "text", "plain", text)]


def describe(data, filename):
    return {"filename": filename, "sha256": hashlib.sha256(data).hexdigest(), "size": len(data)}


def deliver(subject):
    message = EmailMessage()
    message["From"] = "Bob <bob@example.test>"
    message["To"] = "Alice <alice@example.test>"
    message["Subject"] = subject
    message.set_content("Original text of %s.\nSecond line.\n" % subject)
    described = []
    for filename, maintype, subtype, data in attachment_payloads(subject):
        message.add_attachment(data, maintype=maintype, subtype=subtype, filename=filename)
        described.append(describe(data, filename))
    with smtplib.SMTP(HOST, SMTP_PORT, timeout=30) as smtp:
        smtp.send_message(message)
    print(json.dumps({"attachments": described}))


def connect(user):
    imap = imaplib.IMAP4(HOST, IMAP_PORT)
    imap.login(user, USERS[user])
    return imap


def mailboxes(imap):
    names = []
    _, data = imap.list()
    for line in data or []:
        names.append(line.decode().rsplit(' "/" ', 1)[-1].strip().strip('"'))
    return names


def uids_with_subject(imap, mailbox, subject, *criterion):
    typ, _ = imap.select('"%s"' % mailbox)
    if typ != "OK":
        return []
    return imap_messages.uids(imap, *(criterion or ("SUBJECT",)), '"%s"' % subject, charset="UTF-8")


HEADERS = ("in-reply-to", "references", "importance", "priority", "x-priority", "bcc", "x-protective-marking")


def related_parts(message):
    found = []
    for part in message.walk():
        if part.get_content_type() != "multipart/related":
            continue
        for inner in part.iter_parts():
            if inner.get_content_maintype() == "text" or inner.is_multipart():
                continue
            data = inner.get_payload(decode=True) or b""
            found.append({"cid": str(inner["Content-ID"] or "").strip("<> "),
                          "sha256": hashlib.sha256(data).hexdigest()})
    return found


def summary(raw, mailbox):
    message = BytesParser(policy=policy.default).parsebytes(raw)
    body = message.get_body(preferencelist=("plain",))
    html = message.get_body(preferencelist=("html",))
    attachments = []
    for part in message.walk():
        filename = part.get_filename()
        if filename and not part.is_multipart():
            attachments.append(describe(part.get_payload(decode=True) or b"", filename))
    return {
        "mailbox": mailbox,
        "subject": str(message["Subject"] or ""),
        "from": [address for _, address in getaddresses([str(message["From"] or "")])],
        "to": [address for _, address in getaddresses([str(message["To"] or "")])],
        "cc": [address for _, address in getaddresses([str(message["Cc"] or "")]) if address],
        "text": body.get_content() if body is not None else "",
        "attachments": attachments,
        "parts": [part.get_content_type() for part in message.walk()],
        "html": html.get_content() if html is not None else "",
        "headers": {name: str(message[name]) for name in HEADERS if message[name] is not None},
        "related": related_parts(message),
        # Every text of the message that is not an attached file (a server may wrap the client's part).
        "alltext": "\n".join(
            (part.get_payload(decode=True) or b"").decode(part.get_content_charset() or "utf-8", "replace")
            for part in message.walk()
            if part.get_content_maintype() == "text" and not part.get_filename()),
    }


def raw(user, subject):
    imap = connect(user)
    found = []
    for mailbox in mailboxes(imap):
        for uid in uids_with_subject(imap, mailbox, subject):
            message = imap_messages.whole_message(imap, uid)
            if message is not None:
                found.append(base64.b64encode(message).decode())
    imap.logout()
    print(json.dumps(found))


def read(user, subject, *criterion):
    imap = connect(user)
    found = []
    for mailbox in (["INBOX"] if criterion else mailboxes(imap)):
        for uid in uids_with_subject(imap, mailbox, subject, *criterion):
            message = imap_messages.whole_message(imap, uid)
            if message is not None:
                found.append(summary(message, mailbox))
    imap.logout()
    print(json.dumps(found))


def purge(subject, *criterion):
    for user in USERS:
        imap = connect(user)
        names = mailboxes(imap)
        if criterion:
            names = [name for name in names if name == "INBOX" or name.split("/")[-1] == "Sent"]
        for mailbox in names:
            uids = uids_with_subject(imap, mailbox, subject, *criterion)
            for uid in uids:
                imap.uid("STORE", uid, "+FLAGS", "(\\Deleted)")
            if uids:
                imap.expunge()
        imap.logout()


if __name__ == "__main__":
    command = sys.argv[1]
    if command == "deliver":
        deliver(sys.argv[2])
    elif command == "read":
        read(sys.argv[2], sys.argv[3])
    elif command == "raw":
        raw(sys.argv[2], sys.argv[3])
    elif command == "read-body":
        read(sys.argv[2], sys.argv[3], "BODY")
    elif command == "purge":
        purge(sys.argv[2])
    elif command == "purge-body":
        purge(sys.argv[2], "BODY")
    else:
        sys.exit("unknown command %s" % command)

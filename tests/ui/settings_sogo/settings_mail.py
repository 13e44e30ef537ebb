#!/usr/bin/env python3
"""The real server's side of the settings export and import tests (python3's smtplib, imaplib and
email), independently of the ActiveSync client.

  settings_mail.py exported <tag>             JSON of alice's INBOX mail whose settings attachment holds
                                              <tag>: {"subject", "to", "filename", "content_type", "settings"}
                                              ({} while there is none)
  settings_mail.py send <sender> <subject> <file>
                                              mail <file> as "TekuMail.tekusettings" to alice from
                                              <sender> ("alice" or "bob"; "forged": bob's mail, the
                                              envelope his, with alice's address written in From)
  settings_mail.py purge <tag>                delete alice's mail whose subject or settings attachment
                                              holds <tag>, in every mailbox
"""
import email
import email.policy
import imaplib
import json
import os
import smtplib
import sys
from email.message import EmailMessage

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
import imap_messages  # noqa: E402

HOST = "127.0.0.1"
SMTP_PORT = 20025
IMAP_PORT = 20143
USER, PASSWORD = "alice", "alice-secret-1"
FILE_NAME = "TekuMail.tekusettings"
SENDERS = {"alice": "Alice <alice@example.test>", "bob": "Bob <bob@example.test>",
           "forged": "Alice <alice@example.test>"}
ENVELOPE = {"forged": "bob@example.test"}


def connect():
    imap = imaplib.IMAP4(HOST, IMAP_PORT)
    imap.login(USER, PASSWORD)
    return imap


def settings_part(message):
    for part in message.walk():
        if part.get_filename() == FILE_NAME:
            return part
    return None


def messages(imap, mailbox, tag):
    """The messages of <mailbox> that the server finds <tag> in (its TEXT search reads the headers and
    the decoded body parts, attachments included); the caller checks each one itself. Fetching every
    message of the shared mailboxes instead took minutes on a small machine."""
    typ, _ = imap.select(f'"{mailbox}"')
    if typ != "OK":
        return
    for uid in imap_messages.uids(imap, "TEXT", f'"{tag}"'):
        raw = imap_messages.whole_message(imap, uid)
        if raw is not None:
            yield uid, email.message_from_bytes(raw, policy=email.policy.default)


def exported(tag):
    imap = connect()
    try:
        for _, message in messages(imap, "INBOX", tag):
            part = settings_part(message)
            if part is None:
                continue
            content = part.get_payload(decode=True) or b""
            if tag.encode() not in content:
                continue
            print(json.dumps({"subject": str(message["Subject"]), "to": str(message["To"]),
                              "filename": part.get_filename(), "content_type": part.get_content_type(),
                              "settings": json.loads(content.decode("utf-8"))}))
            return
        print("{}")
    finally:
        imap.logout()


def send(sender, subject, path):
    message = EmailMessage()
    message["From"] = SENDERS[sender]
    message["To"] = "Alice <alice@example.test>"
    message["Subject"] = subject
    message.set_content("My settings.\n")
    with open(path, "rb") as handle:
        message.add_attachment(handle.read(), maintype="text", subtype="plain", filename=FILE_NAME)
    with smtplib.SMTP(HOST, SMTP_PORT, timeout=30) as smtp:
        smtp.send_message(message, from_addr=ENVELOPE.get(sender))


def purge(tag):
    imap = connect()
    try:
        typ, data = imap.list()
        names = [line.decode().rsplit(' "/" ', 1)[-1].strip().strip('"') for line in data or []]
        for name in names:
            doomed = []
            for uid, message in messages(imap, name, tag):
                part = settings_part(message)
                content = (part.get_payload(decode=True) or b"") if part is not None else b""
                if tag in str(message["Subject"] or "") or tag.encode() in content:
                    doomed.append(uid)
            for uid in doomed:
                imap.uid("STORE", uid, "+FLAGS", "\\Deleted")
            if doomed:
                imap.expunge()
    finally:
        imap.logout()


if __name__ == "__main__":
    command = sys.argv[1]
    if command == "exported":
        exported(sys.argv[2])
    elif command == "send":
        send(sys.argv[2], sys.argv[3], sys.argv[4])
    elif command == "purge":
        purge(sys.argv[2])
    else:
        sys.exit(f"unknown command {command}")

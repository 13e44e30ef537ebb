#!/usr/bin/env python3
"""The server side of the controller's tests: mail delivered by SMTP and read or changed over IMAP
(python3's smtplib and imaplib), independently of the ActiveSync client.

  mailbox.py deliver <subject> <count> [--from <sender>] [--date <unix time>] [--cc <address>]
                                              deliver <count> messages "<subject> <n>" to alice, from
                                              bob or <sender> ("Name <address>"); with --date the
                                              first is dated then, each next a second later (the
                                              server takes a mail's date from its Date header),
                                              without it the mail server dates them on receipt; with
                                              --cc the Cc header names <address> (the mail goes to
                                              alice only)
  mailbox.py attach <subject> <text>           deliver one message "<subject>" carrying <text> as "note.txt"
  mailbox.py state <subject>                  JSON: [{"mailbox", "subject", "flags"}] of alice's messages
  mailbox.py store <subject-exact> <+|-><flag> change a flag of the INBOX message with that subject
  mailbox.py delete <subject-exact>           delete the INBOX message with that subject (expunged)
  mailbox.py purge <subject>                  delete every message of alice's whose subject holds it
  mailbox.py create <mailbox>                 create a mailbox of alice's
  mailbox.py drop <mailbox>                   delete that mailbox with what it holds
"""
import argparse
import imaplib
import json
import re
import smtplib
import sys
from email.header import decode_header, make_header
from email.message import EmailMessage
from email.utils import formatdate

HOST = "127.0.0.1"
SMTP_PORT = 20025
IMAP_PORT = 20143
USER, PASSWORD = "alice", "alice-secret-1"
BOB = "Bob <bob@example.test>"


def deliver(subject, count, sender=BOB, first_date=None, cc=None):
    with smtplib.SMTP(HOST, SMTP_PORT, timeout=30) as smtp:
        for n in range(1, count + 1):
            message = EmailMessage()
            message["From"] = sender
            message["To"] = "Alice <alice@example.test>"
            if cc:
                message["Cc"] = cc
            message["Subject"] = f"{subject} {n}"
            if first_date is not None:
                message["Date"] = formatdate(first_date + n - 1, usegmt=True)
            message.set_content(f"Message {n} of {subject}.\n" + "Some text of the body.\n" * 20)
            smtp.send_message(message, to_addrs=["alice@example.test"])


def attach(subject, text):
    message = EmailMessage()
    message["From"] = "Bob <bob@example.test>"
    message["To"] = "Alice <alice@example.test>"
    message["Subject"] = subject
    message.set_content("See the note.\n")
    message.add_attachment(text.encode(), maintype="text", subtype="plain", filename="note.txt")
    with smtplib.SMTP(HOST, SMTP_PORT, timeout=30) as smtp:
        smtp.send_message(message)


def connect():
    imap = imaplib.IMAP4(HOST, IMAP_PORT)
    imap.login(USER, PASSWORD)
    return imap


def mailboxes(imap):
    names = []
    typ, data = imap.list()
    for line in data or []:
        text = line.decode()
        name = text.rsplit(' "/" ', 1)[-1].strip().strip('"')
        names.append(name)
    return names


def messages_with_subject(imap, mailbox, subject):
    typ, _ = imap.select(f'"{mailbox}"')
    if typ != "OK":
        return []
    typ, data = imap.uid("SEARCH", None, "SUBJECT", f'"{subject}"')
    found = []
    for uid in (data[0].split() if data and data[0] else []):
        typ, fetched = imap.uid("FETCH", uid, "(FLAGS BODY.PEEK[HEADER.FIELDS (SUBJECT)])")
        flags = []
        header = b""
        for part in fetched:
            if isinstance(part, tuple):
                flags = [f.decode() for f in imaplib.ParseFlags(part[0])]
                header = part[1]
        # Unfolded (a long subject comes folded over lines) before its encoded words are decoded.
        text = re.sub(r"\r?\n(?=[ \t])", "", header.decode(errors="replace")).split(":", 1)[-1].strip()
        found.append({"uid": uid.decode(), "subject": str(make_header(decode_header(text))), "flags": flags})
    return found


def over_every_mailbox(visit):
    """Calls visit(imap, mailbox) for each of alice's mailboxes. The server ends a session whose
    selected mailbox another client deleted meanwhile ("IMAP session state is inconsistent, please
    relogin"): the walk then logs in again and visits that mailbox once more (a mailbox gone by then
    selects as nothing)."""
    imap = connect()
    for mailbox in mailboxes(imap):
        try:
            visit(imap, mailbox)
        except imaplib.IMAP4.abort:
            imap = connect()
            visit(imap, mailbox)
    imap.logout()


def state(subject):
    result = []

    def collect(imap, mailbox):
        for message in messages_with_subject(imap, mailbox, subject):
            message["mailbox"] = mailbox
            result.append(message)
    over_every_mailbox(collect)
    print(json.dumps(result))


def with_inbox_message(subject, action):
    imap = connect()
    for message in messages_with_subject(imap, "INBOX", subject):
        if message["subject"] == subject:
            action(imap, message["uid"])
    imap.logout()


def store(subject, change):
    op = "+FLAGS" if change[0] == "+" else "-FLAGS"
    with_inbox_message(subject, lambda imap, uid: imap.uid("STORE", uid, op, f"({change[1:]})"))


def delete(subject):
    def remove(imap, uid):
        imap.uid("STORE", uid, "+FLAGS", "(\\Deleted)")
        imap.expunge()
    with_inbox_message(subject, remove)


def purge(subject):
    def remove(imap, mailbox):
        messages = messages_with_subject(imap, mailbox, subject)
        for message in messages:
            imap.uid("STORE", message["uid"], "+FLAGS", "(\\Deleted)")
        if messages:
            imap.expunge()
    over_every_mailbox(remove)


def create(name):
    imap = connect()
    typ, data = imap.create(f'"{name}"')
    imap.logout()
    if typ != "OK":
        sys.exit(f"CREATE {name}: {data}")


def drop(name):
    imap = connect()
    imap.delete(f'"{name}"')
    imap.logout()


if __name__ == "__main__":
    command = sys.argv[1]
    if command == "deliver":
        parser = argparse.ArgumentParser(prog="mailbox.py deliver")
        parser.add_argument("subject")
        parser.add_argument("count", type=int)
        parser.add_argument("--from", dest="sender", default=BOB)
        parser.add_argument("--date", type=int)
        parser.add_argument("--cc")
        options = parser.parse_args(sys.argv[2:])
        deliver(options.subject, options.count, options.sender, options.date, options.cc)
    elif command == "attach":
        attach(sys.argv[2], sys.argv[3])
    elif command == "state":
        state(sys.argv[2])
    elif command == "store":
        store(sys.argv[2], sys.argv[3])
    elif command == "delete":
        delete(sys.argv[2])
    elif command == "purge":
        purge(sys.argv[2])
    elif command == "create":
        create(sys.argv[2])
    elif command == "drop":
        drop(sys.argv[2])
    else:
        sys.exit(f"unknown command {command}")

#!/usr/bin/env python3
"""The server's side of the contact screens' real-server tests, independently of the ActiveSync
client: alice's address book over CardDAV (dav.py's requests, cards read with python3's vobject) and
the vCards a user received by mail over IMAP (python3's imaplib and email).

  cards.py hrefs <text>              JSON: [{"href", "fn", "email": [..]}] of alice's cards whose FN
                                     or an e-mail address holds the text
  cards.py status <href>             the HTTP status a GET of the card answers (200, 404, ...)
  cards.py delete <href>             deletes that card
  cards.py mailed <user> <subject>   JSON: [{"subject", "to", "parts": [{"type", "filename",
                                     "cards": [vcards.py's fields]}]}] of the user's INBOX messages
                                     whose subject holds the text, their text/vcard parts read
  cards.py purge-mail <subject>      deletes alice's and bob's messages whose subject holds it
"""
import email
import email.policy
import imaplib
import json
import os
import sys
import urllib.error

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "activesync_controller_sogo"))
sys.path.insert(0, os.path.join(HERE, "..", "contacts"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "support"))
import dav  # noqa: E402
import imap_messages  # noqa: E402
import vcards  # noqa: E402

IMAP = ("127.0.0.1", 20143)
USERS = {"alice": "alice-secret-1", "bob": "bob-secret-2"}


def status(href):
    try:
        dav.request("GET", href)
        return 200
    except urllib.error.HTTPError as error:
        return error.code


def mailed(user, subject):
    imap = imaplib.IMAP4(*IMAP)
    imap.login(user, USERS[user])
    imap.select("INBOX", readonly=True)
    found = []
    for uid in imap_messages.uids(imap, "SUBJECT", subject.encode(), charset="UTF-8"):
        raw = imap_messages.whole_message(imap, uid)
        if raw is None:
            continue
        message = email.message_from_bytes(raw, policy=email.policy.default)
        described = []
        for part in message.walk():
            if part.get_content_maintype() == "multipart":
                continue
            entry = {"type": part.get_content_type(), "filename": part.get_filename() or ""}
            if part.get_content_type() in ("text/vcard", "text/x-vcard", "text/directory"):
                payload = part.get_payload(decode=True) or b""
                entry["cards"] = vcards.read_text(payload.decode("utf-8"))
            described.append(entry)
        found.append({"subject": str(message["Subject"]), "to": str(message["To"] or ""), "parts": described})
    imap.logout()
    return found


def purge_mail(subject):
    for user, password in USERS.items():
        imap = imaplib.IMAP4(*IMAP)
        imap.login(user, password)
        imap.select("INBOX")
        for uid in imap_messages.uids(imap, "SUBJECT", subject.encode(), charset="UTF-8"):
            imap.uid("STORE", uid, "+FLAGS", "\\Deleted")
        imap.expunge()
        imap.logout()


def main(argv):
    command = argv[1]
    if command == "hrefs":
        out = []
        for href, card in dav.cards():
            fn = card.fn.value if hasattr(card, "fn") else ""
            addresses = [line.value for line in card.contents.get("email", [])]
            if argv[2] in fn or any(argv[2] in a for a in addresses):
                out.append({"href": href, "fn": fn, "email": addresses})
        print(json.dumps(out))
    elif command == "status":
        print(status(argv[2]))
    elif command == "delete":
        dav.request("DELETE", argv[2])
    elif command == "mailed":
        print(json.dumps(mailed(argv[2], argv[3])))
    elif command == "purge-mail":
        purge_mail(argv[2])
    else:
        raise SystemExit("unknown command " + command)


if __name__ == "__main__":
    main(sys.argv)

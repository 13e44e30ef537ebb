#!/usr/bin/env python3
"""The server side of the services' tests: messages with attachments put into alice's mailboxes over
IMAP (python3's imaplib and email), independently of the ActiveSync client.

  attachments.py append <mailbox> <subject> <file>...   one message from bob whose attachments are the
                                                        files (".txt": text/plain, else
                                                        application/octet-stream); prints the SHA-256
                                                        of each file's bytes as JSON {name: hex}
  attachments.py create <mailbox>                       make a mailbox of alice's
  attachments.py remove <mailbox>                       delete it with its messages
"""
import hashlib
import imaplib
import json
import os
import sys
import time
from email.message import EmailMessage

HOST = "127.0.0.1"
IMAP_PORT = 20143
USER, PASSWORD = "alice", "alice-secret-1"


def append(mailbox, subject, paths):
    message = EmailMessage()
    message["From"] = "Bob <bob@example.test>"
    message["To"] = "Alice <alice@example.test>"
    message["Subject"] = subject
    message.set_content(f"Attachments of {subject}.\n")
    hashes = {}
    for path in paths:
        with open(path, "rb") as f:
            data = f.read()
        name = os.path.basename(path)
        hashes[name] = hashlib.sha256(data).hexdigest()
        if name.endswith(".txt"):
            message.add_attachment(data.decode("utf-8"), subtype="plain", filename=name)
        else:
            message.add_attachment(data, maintype="application", subtype="octet-stream", filename=name)
    imap = imaplib.IMAP4(HOST, IMAP_PORT)
    imap.login(USER, PASSWORD)
    typ, data = imap.append(f'"{mailbox}"', None, imaplib.Time2Internaldate(time.time()),
                            message.as_bytes())
    imap.logout()
    if typ != "OK":
        sys.exit(f"APPEND failed: {data}")
    print(json.dumps(hashes))


def mailbox_command(command, mailbox):
    imap = imaplib.IMAP4(HOST, IMAP_PORT)
    imap.login(USER, PASSWORD)
    typ, data = imap.create(f'"{mailbox}"') if command == "create" else imap.delete(f'"{mailbox}"')
    imap.logout()
    # The name is the case's own (random): a create answered "already exists" (seen once in a
    # whole-suite run) leaves the mailbox the case asked for.
    if typ != "OK" and not (command == "create" and b"[ALREADYEXISTS]" in b"".join(data or [])):
        sys.exit(f"{command} failed: {data}")


def main():
    if len(sys.argv) >= 4 and sys.argv[1] == "append":
        append(sys.argv[2], sys.argv[3], sys.argv[4:])
    elif len(sys.argv) == 3 and sys.argv[1] in ("create", "remove"):
        mailbox_command(sys.argv[1], sys.argv[2])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()

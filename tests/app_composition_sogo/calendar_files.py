#!/usr/bin/env python3
"""Mail with a calendar file attached, put into alice's INBOX over IMAP (python3's email and
imaplib) for the message screen's calendar-file cases.

  calendar_files.py append <subject> invitation   bob's invitation to alice (METHOD:REQUEST) as
                                                  "invitation.ics"; prints {"uid": <event UID>}
  calendar_files.py append <subject> broken       "broken.ics", which holds no calendar
"""
import imaplib
import json
import sys
import time
from email.message import EmailMessage
from email.utils import formatdate

HOST = "127.0.0.1"
IMAP_PORT = 20143
USER, PASSWORD = "alice", "alice-secret-1"


def invitation(subject):
    uid = "vq-" + "".join(c for c in subject if c.isalnum()) + "@example.test"
    text = "\r\n".join([
        "BEGIN:VCALENDAR",
        "VERSION:2.0",
        "PRODID:-//Example//Planning//EN",
        "METHOD:REQUEST",
        "BEGIN:VEVENT",
        "UID:" + uid,
        "DTSTAMP:20270101T090000Z",
        "DTSTART:20270312T140000Z",
        "DTEND:20270312T150000Z",
        "SUMMARY:" + subject + " planning",
        "LOCATION:Room 4",
        "ORGANIZER;CN=Bob:mailto:bob@example.test",
        "ATTENDEE;CN=Alice;ROLE=REQ-PARTICIPANT;PARTSTAT=NEEDS-ACTION;RSVP=TRUE:mailto:alice@example.test",
        "END:VEVENT",
        "END:VCALENDAR",
        "",
    ])
    return "invitation.ics", text.encode(), {"uid": uid}


def broken(subject):
    return "broken.ics", b"This is no calendar: BEGIN:VEVENT without an end\r\n", {}


def append(subject, kind):
    name, data, printed = {"invitation": invitation, "broken": broken}[kind](subject)
    message = EmailMessage()
    message["From"] = "Bob <bob@example.test>"
    message["To"] = "Alice <alice@example.test>"
    message["Subject"] = subject
    message["Date"] = formatdate(time.time(), localtime=False, usegmt=True)
    message.set_content("The planning is attached.\n")
    message.add_attachment(data, maintype="text", subtype="calendar", filename=name)
    imap = imaplib.IMAP4(HOST, IMAP_PORT)
    try:
        imap.login(USER, PASSWORD)
        typ, answer = imap.append("INBOX", None, imaplib.Time2Internaldate(time.time()),
                                  message.as_bytes().replace(b"\r\n", b"\n").replace(b"\n", b"\r\n"))
        if typ != "OK":
            raise SystemExit("APPEND failed: %r" % (answer,))
    finally:
        imap.logout()
    print(json.dumps(printed))


if __name__ == "__main__":
    if len(sys.argv) != 4 or sys.argv[1] != "append":
        raise SystemExit(__doc__)
    append(sys.argv[2], sys.argv[3])

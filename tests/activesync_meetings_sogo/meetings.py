#!/usr/bin/env python3
"""The server side of the meeting tests, independent of the ActiveSync client: bob's invitations
written with python3-icalendar and sent over SMTP, alice's calendar read and written over CalDAV
(python3-caldav), and the mails a mailbox received read over IMAP and parsed with python3's email
and icalendar.

  meetings.py invite <uid> <subject> <start>   bob invites alice (METHOD:REQUEST) by SMTP
  meetings.py put <uid> <subject> <start>      bob stores the meeting; the server copies it to alice
  meetings.py organise <uid> <subject> <start> [<attendee address> [<rrule>]]
                                               alice stores a meeting of hers with bob (or the
                                               address) invited, a series with the rule (FREQ=DAILY)
  meetings.py retitle <uid> <subject>          alice's copy of the event gets the new summary
  meetings.py event <uid> [user]               JSON: the user's (alice's) copy of the event, or null
  meetings.py mails <user> <subject>           JSON: the user's messages whose subject holds it
  meetings.py purge <subject> <uid>...         delete those messages of alice and bob, and the events
"""
import datetime
import imaplib
import json
import os
import smtplib
import sys
import email
from email import policy
from email.header import decode_header, make_header
from email.message import EmailMessage

import caldav
import icalendar

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import imap_messages  # noqa: E402

HOST = "127.0.0.1"
SMTP_PORT = 20025
IMAP_PORT = 20143
DAV_URL = "http://127.0.0.1:20080/SOGo/dav/"
PASSWORDS = {"alice": "alice-secret-1", "bob": "bob-secret-2"}


def meeting(uid, subject, start, method, organiser=("bob", "Bob"), attendee=("alice", "Alice"), rrule=None):
    begin = datetime.datetime.fromisoformat(start.replace("Z", "+00:00"))
    calendar = icalendar.Calendar()
    calendar.add("prodid", "-//Vesquor tests//meetings.py//EN")
    calendar.add("version", "2.0")
    if method:
        calendar.add("method", method)
    event = icalendar.Event()
    event.add("uid", uid)
    event.add("summary", subject)
    event.add("dtstart", begin)
    event.add("dtend", begin + datetime.timedelta(hours=1))
    event.add("dtstamp", datetime.datetime.now(datetime.timezone.utc))
    event.add("sequence", 0)
    if rrule:
        event.add("rrule", icalendar.vRecur.from_ical(rrule))
    organizer = icalendar.vCalAddress(f"mailto:{organiser[0]}@example.test")
    organizer.params["cn"] = icalendar.vText(organiser[1])
    event.add("organizer", organizer)
    invitee = attendee
    address = invitee[0] if "@" in invitee[0] else f"{invitee[0]}@example.test"
    attendee = icalendar.vCalAddress(f"mailto:{address}")
    attendee.params["cn"] = icalendar.vText(invitee[1])
    attendee.params["role"] = icalendar.vText("REQ-PARTICIPANT")
    attendee.params["partstat"] = icalendar.vText("NEEDS-ACTION")
    attendee.params["rsvp"] = icalendar.vText("TRUE")
    event.add("attendee", attendee)
    calendar.add_component(event)
    return calendar.to_ical()


def invite(uid, subject, start):
    message = EmailMessage()
    message["From"] = "Bob <bob@example.test>"
    message["To"] = "Alice <alice@example.test>"
    message["Subject"] = subject
    message.set_content(f"Please come to {subject}.\n")
    message.add_alternative(meeting(uid, subject, start, "REQUEST"), maintype="text", subtype="calendar",
                            params={"method": "REQUEST"})
    with smtplib.SMTP(HOST, SMTP_PORT, timeout=30) as smtp:
        smtp.send_message(message)


def personal_calendar(user):
    url = DAV_URL + user + "/Calendar/personal/"
    client = caldav.DAVClient(url=url, username=user, password=PASSWORDS[user])
    return caldav.Calendar(client=client, url=url)


def put(uid, subject, start):
    # Bob saves the meeting in his own calendar; the server puts alice's copy in hers (it refuses
    # alice storing a meeting someone else organises).
    personal_calendar("bob").save_event(meeting(uid, subject, start, None).decode())


def organise(uid, subject, start, attendee=("bob", "Bob"), rrule=None):
    personal_calendar("alice").save_event(
        meeting(uid, subject, start, None, ("alice", "Alice"), attendee, rrule).decode())


def find_event(uid, user="alice"):
    try:
        return personal_calendar(user).event_by_uid(uid)
    except caldav.error.NotFoundError:
        return None


def retitle(uid, subject):
    found = find_event(uid)
    if found is None:
        raise SystemExit(f"no event {uid}")
    parsed = icalendar.Calendar.from_ical(found.data)
    for component in parsed.walk("VEVENT"):
        component["summary"] = icalendar.vText(subject)
        component["sequence"] = int(component.get("sequence", 0)) + 1
    found.data = parsed.to_ical().decode()
    found.save()


def event(uid, user="alice"):
    found = find_event(uid, user)
    if found is None:
        return None
    parsed = icalendar.Calendar.from_ical(found.data)
    for component in parsed.walk("VEVENT"):
        attendees = {}
        values = component.get("attendee", [])
        for value in values if isinstance(values, list) else [values]:
            attendees[str(value).lower().replace("mailto:", "")] = str(value.params.get("PARTSTAT", ""))
        return {"summary": str(component.get("summary", "")), "transp": str(component.get("transp", "")),
                "status": str(component.get("status", "")), "attendees": attendees,
                "rrule": rule_text(component)}
    return None


def rule_text(component):
    rule = component.get("rrule")
    return rule.to_ical().decode() if rule is not None else ""


def connect(user):
    imap = imaplib.IMAP4(HOST, IMAP_PORT)
    imap.login(user, PASSWORDS[user])
    return imap


def calendar_parts(message):
    parts = []
    for part in message.walk():
        if part.get_content_type() != "text/calendar":
            continue
        text = part.get_payload(decode=True) or b""
        parsed = icalendar.Calendar.from_ical(text)
        attendees = {}
        for component in parsed.walk("VEVENT"):
            values = component.get("attendee", [])
            for value in values if isinstance(values, list) else [values]:
                attendees[str(value).lower().replace("mailto:", "")] = str(value.params.get("PARTSTAT", ""))
        events = list(parsed.walk("VEVENT"))
        parts.append({"filename": part.get_filename() or "", "method_param": part.get_param("method") or "",
                      "method": str(parsed.get("method", "")), "attendees": attendees,
                      "uids": [str(c.get("uid")) for c in events],
                      "rrules": [rule_text(c) for c in events],
                      "recurrence_ids": [c.decoded("recurrence-id").isoformat() for c in events
                                         if c.get("recurrence-id") is not None]})
    return parts


def mails(user, subject):
    imap = connect(user)
    found = []
    typ, _ = imap.select("INBOX")
    for uid in imap_messages.uids(imap, "SUBJECT", f'"{subject}"'):
        raw = imap_messages.whole_message(imap, uid)
        if raw is None:
            continue
        message = email.message_from_bytes(raw, policy=policy.default)
        body = message.get_body(preferencelist=("plain", "html"))
        found.append({"subject": str(make_header(decode_header(message.get("Subject", "")))),
                      "text": body.get_content() if body is not None else "",
                      "to": [a.addr_spec for a in message["To"].addresses] if message["To"] else [],
                      "calendar": calendar_parts(message)})
    imap.logout()
    print(json.dumps(found))


def purge(subject, uids):
    for user in PASSWORDS:
        imap = connect(user)
        typ, data = imap.list()
        for line in data or []:
            name = line.decode().rsplit(' "/" ', 1)[-1].strip().strip('"')
            if imap.select(f'"{name}"')[0] != "OK":
                continue
            typ, found = imap.uid("SEARCH", None, "SUBJECT", f'"{subject}"')
            for uid in (found[0].split() if found and found[0] else []):
                imap.uid("STORE", uid, "+FLAGS", "(\\Deleted)")
            imap.expunge()
        imap.logout()
    for uid in uids:
        for user in ("bob", "alice"):
            found = find_event(uid, user)
            if found is not None:
                found.delete()


def main(argv):
    command = argv[1]
    if command == "invite":
        invite(argv[2], argv[3], argv[4])
    elif command == "put":
        put(argv[2], argv[3], argv[4])
    elif command == "organise":
        attendee = (argv[5], argv[5].split("@")[0].title()) if len(argv) > 5 and argv[5] else ("bob", "Bob")
        organise(argv[2], argv[3], argv[4], attendee, argv[6] if len(argv) > 6 else None)
    elif command == "retitle":
        retitle(argv[2], argv[3])
    elif command == "event":
        print(json.dumps(event(argv[2], argv[3] if len(argv) > 3 else "alice")))
    elif command == "mails":
        mails(argv[2], argv[3])
    elif command == "purge":
        purge(argv[2], argv[3:])
    else:
        raise SystemExit(f"unknown command {command}")


if __name__ == "__main__":
    main(sys.argv)

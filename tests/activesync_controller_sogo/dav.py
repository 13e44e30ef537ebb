#!/usr/bin/env python3
"""The calendar and address book of alice on the server side, through the server's CalDAV and
CardDAV (plain HTTP with urllib, iCalendar and vCard text read with python3's icalendar and
vobject), independently of the ActiveSync client; and an invitation bob sends over SMTP.

  dav.py put-event <uid> <summary> <days-from-now> [count] [attendees] [notes]
                                                           store an event (daily series of <count>;
                                                           with <attendees> guests alice invites and
                                                           the notes as its DESCRIPTION)
  dav.py events <text>                                     JSON: [{"uid", "summary", "rrule"}]
  dav.py event-fields <text>                               JSON: [{"summary", "location", "dtstart",
                                                           "dtstart_tzid", "dtend", "all_day", "rrule",
                                                           "alarms", "class", "transp", "description",
                                                           "attendees": {address: role}}] of events
                                                           whose summary holds the text
  dav.py delete-event <uid>                                delete the event with that UID
  dav.py put-card <uid> <given> <family>                   store a vCard
  dav.py cards <text>                                      JSON: [{"uid", "fn"}] of cards whose FN holds it
  dav.py delete-card <uid>                                 delete the card with that UID
  dav.py card-fields <text>                                JSON: [{"fn", "tel": [[value, types]], "adr",
                                                           "bday", "photo", "categories"}] of cards
                                                           whose FN holds it
  dav.py invite <uid> <summary> <days-from-now>            bob invites alice by mail (METHOD:REQUEST)
  dav.py purge <text>                                      delete every event and card holding the text
"""
import base64
import datetime
import json
import re
import smtplib
import sys
import urllib.error
import urllib.request
from email.message import EmailMessage

import icalendar
import vobject

BASE = "http://127.0.0.1:20080/SOGo/dav/alice/"
CALENDAR = BASE + "Calendar/personal/"
CONTACTS = BASE + "Contacts/personal/"
AUTH = "Basic " + base64.b64encode(b"alice:alice-secret-1").decode()


def request(method, url, body=None, headers=None):
    data = body.encode() if isinstance(body, str) else body
    req = urllib.request.Request(url, data=data, method=method)
    req.add_header("Authorization", AUTH)
    for name, value in (headers or {}).items():
        req.add_header(name, value)
    with urllib.request.urlopen(req, timeout=30) as response:
        return response.read().decode("utf-8", "replace")


def hrefs(collection, suffix):
    listing = request("PROPFIND", collection, '<?xml version="1.0"?><propfind xmlns="DAV:"><prop><getetag/></prop></propfind>',
                      {"Depth": "1", "Content-Type": "application/xml"})
    found = []
    for href in re.findall(r"<[^>]*href>([^<]+)</[^>]*href>", listing):
        if href.endswith(suffix):
            found.append("http://127.0.0.1:20080" + href if href.startswith("/") else href)
    return found


def when(days, hour=9):
    day = datetime.datetime.now(datetime.timezone.utc).date() + datetime.timedelta(days=days)
    return datetime.datetime(day.year, day.month, day.day, hour, 0, tzinfo=datetime.timezone.utc)


def event_calendar(uid, summary, days, count, method=None, guests=0, notes=None):
    calendar = icalendar.Calendar()
    calendar.add("prodid", "-//vesquor tests//EN")
    calendar.add("version", "2.0")
    if method:
        calendar.add("method", method)
    event = icalendar.Event()
    event.add("uid", uid)
    event.add("summary", summary)
    event.add("dtstart", when(days))
    event.add("dtend", when(days, 10))
    event.add("dtstamp", datetime.datetime.now(datetime.timezone.utc))
    if count > 1:
        event.add("rrule", {"freq": "daily", "count": count})
    if notes:
        event.add("description", notes)
    if method:
        event.add("organizer", "mailto:bob@example.test", parameters={"CN": "Bob"})
        event.add("attendee", "mailto:alice@example.test",
                  parameters={"CN": "Alice", "ROLE": "REQ-PARTICIPANT", "PARTSTAT": "NEEDS-ACTION", "RSVP": "TRUE"})
        event.add("sequence", 0)
    elif guests:
        # Guests outside the server's domain: nothing is delivered to them.
        event.add("organizer", "mailto:alice@example.test", parameters={"CN": "Alice"})
        for number in range(guests):
            event.add("attendee", "mailto:guest%d@guests.invalid" % number,
                      parameters={"CN": "Guest %d" % number, "ROLE": "REQ-PARTICIPANT",
                                  "PARTSTAT": "ACCEPTED" if number % 2 else "NEEDS-ACTION"})
    calendar.add_component(event)
    return calendar


def fetch_listed(href):
    """The body of a listed resource, or None when it went away after the listing (other tests
    share the account and delete their own items meanwhile)."""
    try:
        return request("GET", href)
    except urllib.error.HTTPError as error:
        if error.code == 404:
            return None
        raise


def events():
    for href in hrefs(CALENDAR, ".ics"):
        body = fetch_listed(href)
        if body is not None:
            for component in icalendar.Calendar.from_ical(body).walk("VEVENT"):
                yield href, component


def cards():
    for href in hrefs(CONTACTS, ".vcf"):
        body = fetch_listed(href)
        if body is not None:
            yield href, vobject.readOne(body)


def main(argv):
    command = argv[1]
    if command == "put-event":
        count = int(argv[5]) if len(argv) > 5 else 1
        guests = int(argv[6]) if len(argv) > 6 and argv[6] else 0
        notes = argv[7] if len(argv) > 7 else None
        body = event_calendar(argv[2], argv[3], int(argv[4]), count, guests=guests, notes=notes).to_ical()
        request("PUT", CALENDAR + argv[2] + ".ics", body, {"Content-Type": "text/calendar; charset=utf-8"})
    elif command == "events":
        out = []
        for _, event in events():
            summary = str(event.get("summary", ""))
            if argv[2] in summary:
                out.append({"uid": str(event.get("uid")), "summary": summary, "rrule": "rrule" in event})
        print(json.dumps(out))
    elif command == "event-fields":
        out = []
        for _, event in events():
            summary = str(event.get("summary", ""))
            if argv[2] not in summary:
                continue
            start, end = event.get("dtstart"), event.get("dtend")
            rrule = {key: [str(v) for v in values] for key, values in event.get("rrule", {}).items()}
            alarms = [str(alarm.get("trigger").dt) for alarm in event.walk("VALARM") if alarm.get("trigger")]
            values = event.get("attendee", [])
            attendees = {str(a).lower().replace("mailto:", ""): str(a.params.get("ROLE", ""))
                         for a in (values if isinstance(values, list) else [values])}
            out.append({"summary": summary, "location": str(event.get("location", "")),
                        "dtstart": start.dt.isoformat() if start else "",
                        "dtstart_tzid": str(start.params.get("TZID", "")) if start else "",
                        "dtend": end.dt.isoformat() if end else "",
                        "all_day": bool(start) and not isinstance(start.dt, datetime.datetime),
                        "rrule": rrule, "alarms": alarms, "class": str(event.get("class", "")),
                        "transp": str(event.get("transp", "")), "description": str(event.get("description", "")),
                        "attendees": attendees})
        print(json.dumps(out))
    elif command == "delete-event":
        # A series and its exceptions share one resource: each deleted once.
        for href in {href for href, event in events() if str(event.get("uid")) == argv[2]}:
            request("DELETE", href)
    elif command == "put-card":
        card = vobject.vCard()
        card.add("uid").value = argv[2]
        card.add("n").value = vobject.vcard.Name(family=argv[4], given=argv[3])
        card.add("fn").value = argv[3] + " " + argv[4]
        request("PUT", CONTACTS + argv[2] + ".vcf", card.serialize(), {"Content-Type": "text/vcard; charset=utf-8"})
    elif command == "cards":
        out = []
        for _, card in cards():
            fn = card.fn.value if hasattr(card, "fn") else ""
            if argv[2] in fn:
                out.append({"uid": card.uid.value if hasattr(card, "uid") else "", "fn": fn})
        print(json.dumps(out))
    elif command == "card-fields":
        out = []
        for _, card in cards():
            fn = card.fn.value if hasattr(card, "fn") else ""
            if argv[2] not in fn:
                continue
            contents = card.contents
            out.append({
                "fn": fn,
                "tel": [[tel.value, sorted(t.upper() for t in tel.params.get("TYPE", []))]
                        for tel in contents.get("tel", [])],
                "adr": [[str(adr.value.street), str(adr.value.city), str(adr.value.code),
                         sorted(t.upper() for t in adr.params.get("TYPE", []))] for adr in contents.get("adr", [])],
                "bday": str(card.bday.value) if hasattr(card, "bday") else "",
                "photo": len(card.photo.value) if hasattr(card, "photo") else 0,
                "categories": [str(v) for c in contents.get("categories", []) for v in c.value],
            })
        print(json.dumps(out))
    elif command == "delete-card":
        for href, card in cards():
            if hasattr(card, "uid") and card.uid.value == argv[2]:
                request("DELETE", href)
    elif command == "invite":
        message = EmailMessage()
        message["From"] = "Bob <bob@example.test>"
        message["To"] = "Alice <alice@example.test>"
        message["Subject"] = argv[3]
        message.set_content("Please come.\n")
        message.add_alternative(event_calendar(argv[2], argv[3], int(argv[4]), 1, "REQUEST").to_ical().decode(),
                                subtype="calendar", params={"method": "REQUEST"})
        with smtplib.SMTP("127.0.0.1", 20025, timeout=30) as smtp:
            smtp.send_message(message)
    elif command == "purge":
        for href in {href for href, event in events() if argv[2] in str(event.get("summary", ""))}:
            request("DELETE", href)
        for href, card in list(cards()):
            if hasattr(card, "fn") and argv[2] in card.fn.value:
                request("DELETE", href)
    else:
        raise SystemExit("unknown command " + command)


if __name__ == "__main__":
    main(sys.argv)

#!/usr/bin/python3
"""python3-icalendar as an independent iCalendar reader and writer for the calendar tests.

  ics_tool.py read FILE    prints the first event's fields as JSON (times in UTC)
  ics_tool.py write FILE   writes an event built from the JSON on standard input
"""
import json
import sys
from datetime import datetime, timezone
from zoneinfo import ZoneInfo

import icalendar
import pytz


def utc(value):
    if value is None:
        return None
    moment = value.dt
    if not isinstance(moment, datetime):
        return moment.strftime("%Y-%m-%d")
    return moment.astimezone(timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ")


def read(path):
    with open(path, "rb") as source:
        calendar = icalendar.Calendar.from_ical(source.read())
    event = next(component for component in calendar.walk() if component.name == "VEVENT")
    attendees = event.get("ATTENDEE", [])
    if not isinstance(attendees, list):
        attendees = [attendees]
    exdates = event.get("EXDATE", [])
    if not isinstance(exdates, list):
        exdates = [exdates]
    rrule = event.get("RRULE")
    out = {
        "method": str(calendar.get("METHOD", "")),
        "count": sum(1 for component in calendar.walk() if component.name == "VEVENT"),
        "uid": str(event.get("UID", "")),
        "summary": str(event.get("SUMMARY", "")),
        "location": str(event.get("LOCATION", "")),
        "description": str(event.get("DESCRIPTION", "")),
        "start": utc(event.get("DTSTART")),
        "end": utc(event.get("DTEND")),
        "recurrence_id": utc(event.get("RECURRENCE-ID")),
        "status": str(event.get("STATUS", "")),
        "intended": str(event.get("X-MICROSOFT-CDO-INTENDEDSTATUS", "")),
        "organizer": str(event.get("ORGANIZER", "")),
        "attendees": [[str(a), str(a.params.get("CN", "")), str(a.params.get("PARTSTAT", "")),
                       str(a.params.get("ROLE", ""))] for a in attendees],
        "rrule": rrule.to_ical().decode() if rrule is not None else "",
        "exdates": [utc(d) for group in exdates for d in (group.dts if hasattr(group, "dts") else [group])],
        "property_names": sorted({name for name in event.keys()}),
    }
    json.dump(out, sys.stdout)


def write(path):
    data = json.load(sys.stdin)
    calendar = icalendar.Calendar()
    calendar.add("prodid", "-//Test//icalendar//EN")
    calendar.add("version", "2.0")
    event = icalendar.Event()
    event.add("uid", data["uid"])
    event.add("summary", data["summary"])
    event.add("location", data["location"])
    event.add("description", data["description"])
    # pytz zones carry their tz database name, which icalendar writes as TZID.
    zone = pytz.timezone(data["zone"])
    event.add("dtstart", zone.localize(datetime.fromisoformat(data["start"])))
    event.add("dtend", zone.localize(datetime.fromisoformat(data["end"])))
    event.add("dtstamp", datetime(2024, 1, 1, tzinfo=timezone.utc))
    organizer = icalendar.vCalAddress("mailto:" + data["organizer"])
    organizer.params["cn"] = icalendar.vText(data["organizer_name"])
    event.add("organizer", organizer)
    for email, name, partstat, role in data["attendees"]:
        attendee = icalendar.vCalAddress("mailto:" + email)
        attendee.params["cn"] = icalendar.vText(name)
        attendee.params["partstat"] = icalendar.vText(partstat)
        attendee.params["role"] = icalendar.vText(role)
        event.add("attendee", attendee, encode=0)
    calendar.add_component(event)
    with open(path, "wb") as target:
        target.write(calendar.to_ical())


if sys.argv[1] == "read":
    read(sys.argv[2])
else:
    write(sys.argv[2])

#!/usr/bin/env python3
"""Free/busy on the server side, through the server's CalDAV (plain HTTP with urllib, iCalendar text
read with python3's icalendar), independently of the client: busy times put into a user's calendar,
the user's free/busy as the server publishes it (/SOGo/dav/<user>/freebusy.ifb, about a week either
side of today) turned into the ActiveSync merged string of 30-minute slots ("4" outside that range),
and the free start times computed over such strings.

  freebusy.py put-busy <user> <uid> <summary> <start-epoch> <end-epoch> [TENTATIVE]
                                                 store a busy (or tentative) event in the user's calendar
  freebusy.py delete <user> <uid>                delete the event with that UID
  freebusy.py merged <user> <start-epoch> <slots>
                                                 the user's merged string: one digit per 30 minutes from
                                                 the start ("0" free, "1" tentative, "2" busy, "3" away)
  freebusy.py free-starts <start-epoch> <meeting-seconds> <string>...
                                                 JSON: the start times (epoch seconds) on the 30-minute
                                                 grid from which every string is free for the whole
                                                 meeting, within the slots all strings cover
"""
import base64
import datetime
import json
import math
import sys
import urllib.error
import urllib.request

import icalendar

PASSWORDS = {"alice": "alice-secret-1", "bob": "bob-secret-2"}
SLOT = 1800


def request(user, method, url, body=None, headers=None):
    data = body.encode() if isinstance(body, str) else body
    req = urllib.request.Request(url, data=data, method=method)
    req.add_header("Authorization", "Basic " + base64.b64encode(f"{user}:{PASSWORDS[user]}".encode()).decode())
    for name, value in (headers or {}).items():
        req.add_header(name, value)
    with urllib.request.urlopen(req, timeout=30) as response:
        return response.read()


def utc(epoch):
    return datetime.datetime.fromtimestamp(int(epoch), datetime.timezone.utc)


def event_url(user, uid):
    return f"http://127.0.0.1:20080/SOGo/dav/{user}/Calendar/personal/{uid}.ics"


def put_busy(user, uid, summary, start, end, tentative):
    calendar = icalendar.Calendar()
    calendar.add("prodid", "-//vesquor tests//freebusy//EN")
    calendar.add("version", "2.0")
    event = icalendar.Event()
    event.add("uid", uid)
    event.add("summary", summary)
    event.add("dtstart", utc(start))
    event.add("dtend", utc(end))
    event.add("dtstamp", datetime.datetime.now(datetime.timezone.utc))
    event.add("transp", "OPAQUE")
    if tentative:
        event.add("status", "TENTATIVE")
    calendar.add_component(event)
    request(user, "PUT", event_url(user, uid), calendar.to_ical(), {"Content-Type": "text/calendar; charset=utf-8"})


def merged(user, start, slots):
    begin = utc(start)
    finish = begin + datetime.timedelta(seconds=slots * SLOT)
    # The server answers whole days: ask from the day before to the day after.
    sday = (begin - datetime.timedelta(days=1)).strftime("%Y%m%d")
    eday = (finish + datetime.timedelta(days=1)).strftime("%Y%m%d")
    text = request(user, "GET", f"http://127.0.0.1:20080/SOGo/dav/{user}/freebusy.ifb?sday={sday}&eday={eday}")
    periods = []
    published = []
    for component in icalendar.Calendar.from_ical(text).walk("VFREEBUSY"):
        published.append((component.decoded("DTSTART"), component.decoded("DTEND")))
        values = component.get("FREEBUSY")
        if values is None:
            continue
        for value in values if isinstance(values, list) else [values]:
            kind = str(value.params.get("FBTYPE", "BUSY")).upper()
            first = value.start
            last = value.end if value.end is not None else first + value.duration
            periods.append((first, last, kind))
    digits = []
    for i in range(slots):
        slot_start = begin + datetime.timedelta(seconds=i * SLOT)
        slot_end = slot_start + datetime.timedelta(seconds=SLOT)
        # Outside the range the server publishes (about a week either side of today) nothing is known.
        known = any(first <= slot_start and slot_end <= last for first, last in published)
        digit = "0" if known else "4"
        for first, last, kind in periods:
            if first < slot_end and last > slot_start:
                found = {"BUSY": "2", "BUSY-UNAVAILABLE": "3", "BUSY-TENTATIVE": "1"}.get(kind, "2")
                digit = found if digit in "04" else max(digit, found)
        digits.append(digit)
    return "".join(digits)


def free_starts(start, seconds, strings):
    strings = [s for s in strings if s]
    if not strings:
        return None
    covered = min(len(s) for s in strings)
    needed = max(1, math.ceil(seconds / SLOT))
    starts = []
    for first in range(0, covered - needed + 1):
        if all(s[i] not in "23" for s in strings for i in range(first, first + needed)):
            starts.append(int(start) + first * SLOT)
    return starts


def main(argv):
    command = argv[1]
    if command == "put-busy":
        put_busy(argv[2], argv[3], argv[4], argv[5], argv[6], len(argv) > 7 and argv[7] == "TENTATIVE")
    elif command == "delete":
        try:
            request(argv[2], "DELETE", event_url(argv[2], argv[3]))
        except urllib.error.HTTPError as error:
            if error.code != 404:
                raise
    elif command == "merged":
        print(merged(argv[2], int(argv[3]), int(argv[4])))
    elif command == "free-starts":
        print(json.dumps(free_starts(int(argv[2]), float(argv[3]), argv[4:])))
    else:
        raise SystemExit("unknown command " + command)


if __name__ == "__main__":
    main(sys.argv)

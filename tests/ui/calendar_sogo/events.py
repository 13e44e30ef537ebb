#!/usr/bin/env python3
"""Events of the calendar screen tests, written into alice's calendar through the server's CalDAV
with python3's icalendar (the requests and the listing are those of the account controller's DAV
tool beside it).

  events.py put <uid> <summary> <start> <end>        a timed event (UTC times, "2026-12-19T22:00")
  events.py put-all-day <uid> <summary> <day> <days> an all-day event from <day> ("2026-12-19")
  events.py put-weekly <uid> <summary> <start> <end> <count> <moved-summary> <moved-hours>
                                                     a weekly series whose second occurrence is an
                                                     exception, renamed and moved by <moved-hours>
"""
import datetime
import os
import sys

import icalendar

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "activesync_controller_sogo"))
import dav  # noqa: E402


def utc(text):
    return datetime.datetime.fromisoformat(text).replace(tzinfo=datetime.timezone.utc)


def event(uid, summary, start, end):
    component = icalendar.Event()
    component.add("uid", uid)
    component.add("summary", summary)
    component.add("dtstart", start)
    component.add("dtend", end)
    component.add("dtstamp", datetime.datetime.now(datetime.timezone.utc))
    return component


def put(uid, components):
    calendar = icalendar.Calendar()
    calendar.add("prodid", "-//vesquor tests//EN")
    calendar.add("version", "2.0")
    for component in components:
        calendar.add_component(component)
    dav.request("PUT", dav.CALENDAR + uid + ".ics", calendar.to_ical(),
                {"Content-Type": "text/calendar; charset=utf-8"})


def main(argv):
    command, uid, summary = argv[1], argv[2], argv[3]
    if command == "put":
        put(uid, [event(uid, summary, utc(argv[4]), utc(argv[5]))])
    elif command == "put-all-day":
        day = datetime.date.fromisoformat(argv[4])
        put(uid, [event(uid, summary, day, day + datetime.timedelta(days=int(argv[5])))])
    elif command == "put-weekly":
        start, end = utc(argv[4]), utc(argv[5])
        series = event(uid, summary, start, end)
        series.add("rrule", {"freq": "weekly", "count": int(argv[6])})
        second = start + datetime.timedelta(days=7)
        moved = datetime.timedelta(hours=int(argv[8]))
        exception = event(uid, argv[7], second + moved, end + datetime.timedelta(days=7) + moved)
        exception.add("recurrence-id", second)
        put(uid, [series, exception])
    else:
        sys.exit("unknown command " + command)


if __name__ == "__main__":
    main(sys.argv)

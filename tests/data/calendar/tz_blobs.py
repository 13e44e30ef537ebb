#!/usr/bin/python3
"""Builds ActiveSync time-zone blobs from the tz database (zoneinfo) for the calendar tests.

Arguments: the year, then pairs of a tz database zone name and the standard name to put in the
blob ("-" for an empty name). Output (JSON): per zone the base64 blob and the instants (UTC seconds)
one hour before and after each of the year's offset changes, with the zone's offsets there, plus
two mid-season probes.
"""
import base64
import calendar
import json
import struct
import sys
from datetime import datetime, timedelta, timezone
from zoneinfo import ZoneInfo

year = int(sys.argv[1])


def offset_minutes(zone, moment):
    return int(moment.astimezone(zone).utcoffset().total_seconds() // 60)


def transitions(zone):
    """The instants of the year at which the offset changes, found hour by hour then minute by minute."""
    found = []
    moment = datetime(year, 1, 1, tzinfo=timezone.utc)
    end = datetime(year + 1, 1, 1, tzinfo=timezone.utc)
    previous = offset_minutes(zone, moment)
    while moment < end:
        following = moment + timedelta(hours=1)
        now = offset_minutes(zone, following)
        if now != previous:
            probe = moment
            while offset_minutes(zone, probe) == previous:
                probe += timedelta(minutes=1)
            found.append((probe, previous, now))
            previous = now
        moment = following
    return found


def system_time(local_before):
    """A yearly rule (year 0): month, weekday (Sunday 0), week of month (5 the last), time."""
    days_in_month = calendar.monthrange(local_before.year, local_before.month)[1]
    week = (local_before.day - 1) // 7 + 1
    if local_before.day + 7 > days_in_month:
        week = 5
    weekday = (local_before.weekday() + 1) % 7
    return struct.pack("<8H", 0, local_before.month, weekday, week, local_before.hour, local_before.minute, 0, 0)


def name_field(text):
    raw = text.encode("utf-16-le")[:62]
    return raw + b"\0" * (64 - len(raw))


def blob(zone_name, standard_name):
    zone = ZoneInfo(zone_name)
    changes = transitions(zone)
    if len(changes) == 2:
        offsets = sorted({c[1] for c in changes} | {c[2] for c in changes})
        standard, daylight = offsets[0], offsets[-1]
        start = next(c for c in changes if c[2] == daylight)
        stop = next(c for c in changes if c[2] == standard)
        # Each change is given in the local time in force before it.
        start_local = start[0] + timedelta(minutes=start[1])
        stop_local = stop[0] + timedelta(minutes=stop[1])
        standard_date = system_time(stop_local.replace(tzinfo=None))
        daylight_date = system_time(start_local.replace(tzinfo=None))
        bias, standard_bias, daylight_bias = -standard, 0, standard - daylight
    else:
        standard = offset_minutes(zone, datetime(year, 1, 15, 12, tzinfo=timezone.utc))
        standard_date = daylight_date = struct.pack("<8H", 0, 0, 0, 0, 0, 0, 0, 0)
        bias, standard_bias, daylight_bias = -standard, 0, 0
    record = (struct.pack("<i", bias) + name_field(standard_name) + standard_date + struct.pack("<i", standard_bias)
              + name_field("") + daylight_date + struct.pack("<i", daylight_bias))
    assert len(record) == 172
    probes = []
    for moment, _, _ in changes:
        for shift in (-3600, 3600):
            when = moment + timedelta(seconds=shift)
            probes.append([int(when.timestamp()), offset_minutes(zone, when) * 60])
    for month in (1, 7):
        when = datetime(year, month, 15, 12, tzinfo=timezone.utc)
        probes.append([int(when.timestamp()), offset_minutes(zone, when) * 60])
    return {"zone": zone_name, "blob": base64.b64encode(record).decode(), "probes": probes}


pairs = sys.argv[2:]
json.dump([blob(pairs[i], "" if pairs[i + 1] == "-" else pairs[i + 1]) for i in range(0, len(pairs), 2)], sys.stdout)

#!/usr/bin/python3
"""Expands recurrence rules with dateutil, as an independent reference for the calendar tests.

Input (a JSON file named on the command line): a list of cases, each with "zone" (a tz database
name), "start" (the series' local start, "YYYY-MM-DDTHH:MM:SS"), "rrule" (RRULE text without DTSTART
or UNTIL), "until" (UTC, ISO 8601, or null), "from" and "to" (UTC window, inclusive). Output (JSON on
standard output): per case the series' start and the occurrence starts in the window, both in UTC
as "YYYY-MM-DDTHH:MM:SSZ".
"""
import json
import sys
from datetime import datetime, timezone
from zoneinfo import ZoneInfo

from dateutil.rrule import rrulestr


def utc_text(moment):
    return moment.astimezone(timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ")


def parse_utc(text):
    return datetime.strptime(text, "%Y-%m-%dT%H:%M:%SZ").replace(tzinfo=timezone.utc)


def expand(case):
    zone = ZoneInfo(case["zone"])
    start = datetime.strptime(case["start"], "%Y-%m-%dT%H:%M:%S")
    rule = case["rrule"]
    if case.get("until"):
        local_until = parse_utc(case["until"]).astimezone(zone).replace(tzinfo=None)
        rule += ";UNTIL=" + local_until.strftime("%Y%m%dT%H%M%S")
    window_from = parse_utc(case["from"])
    window_to = parse_utc(case["to"])
    dates = []
    for local in rrulestr(rule, dtstart=start):
        moment = local.replace(tzinfo=zone)
        if moment > window_to:
            break
        if moment >= window_from:
            dates.append(utc_text(moment))
    return {"start": utc_text(start.replace(tzinfo=zone)), "dates": dates}


with open(sys.argv[1], encoding="utf-8") as source:
    cases = json.load(source)
json.dump([expand(case) for case in cases], sys.stdout)

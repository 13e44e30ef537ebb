#!/usr/bin/python3
"""CPU seconds of each ctest entry of a build tree (docs/CI.md: where the test phase's CPU goes).

    scripts/test_cpu.py <build dir> [-j N] [-R regex] [-L label] [-E regex] [-LE label] [-o table]

Runs every chosen entry as a ctest run of its own (`ctest -I n,n`, the entries' properties kept),
N at a time, the costliest first, and reads the user and system seconds of each from wait4(): the
ctest process, the test process and every child they waited for (the scripted peers, openssl,
python3). Processes that detach (the real ActiveSync server once started) are not counted. The
fixtures' set-up entries run first, one at a time, and their clean-up entries last. Prints a table,
costliest first, and the totals; exits non-zero when an entry failed. Run with
VESQUOR_SOGO_KEEP_RUNNING=1 where the server is shared.
"""
import argparse
import json
import os
import re
import subprocess
import sys
import time


def entries(build_dir):
    shown = subprocess.run(["ctest", "--show-only=json-v1"], cwd=build_dir, check=True,
                           capture_output=True, text=True).stdout
    result = []
    for number, test in enumerate(json.loads(shown)["tests"], start=1):
        props = {p["name"]: p["value"] for p in test.get("properties", [])}
        result.append({"number": number, "name": test["name"], "labels": props.get("LABELS", []),
                       "cost": float(props.get("COST", 0)),
                       "setup": bool(props.get("FIXTURES_SETUP")),
                       "cleanup": bool(props.get("FIXTURES_CLEANUP"))})
    # The costliest first, as ctest orders them: by the times of earlier runs where it kept them.
    costs = {}
    try:
        with open(os.path.join(build_dir, "Testing", "Temporary", "CTestCostData.txt")) as data:
            for line in data:
                fields = line.split()
                if len(fields) == 3:
                    costs[fields[0]] = float(fields[2])
    except OSError:
        pass
    return sorted(result, key=lambda e: costs.get(e["name"], e["cost"]), reverse=True)


def chosen(entry, args):
    if args.R and not re.search(args.R, entry["name"]):
        return False
    if args.E and re.search(args.E, entry["name"]):
        return False
    if args.L and args.L not in entry["labels"]:
        return False
    if args.LE and args.LE in entry["labels"]:
        return False
    return True


def run(build_dir, batch, jobs, log_dir, results):
    waiting = list(batch)
    running = {}
    while waiting or running:
        while waiting and len(running) < jobs:
            entry = waiting.pop(0)
            log = open(os.path.join(log_dir, f"{entry['number']}.log"), "w")
            process = subprocess.Popen(["ctest", "-I", f"{entry['number']},{entry['number']}", "-FA", ".*",
                                        "--output-on-failure"], cwd=build_dir, stdout=log,
                                       stderr=subprocess.STDOUT)
            running[process.pid] = (entry, time.monotonic(), log)
        pid, status, usage = os.wait4(-1, 0)
        if pid not in running:
            continue
        entry, started, log = running.pop(pid)
        log.close()
        results.append({"name": entry["name"], "user": usage.ru_utime, "system": usage.ru_stime,
                        "wall": time.monotonic() - started, "passed": os.waitstatus_to_exitcode(status) == 0})
        if not results[-1]["passed"]:
            print(f"failed: {entry['name']} ({log.name})", file=sys.stderr)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build_dir")
    parser.add_argument("-j", type=int, default=6)
    parser.add_argument("-R")
    parser.add_argument("-E")
    parser.add_argument("-L")
    parser.add_argument("-LE")
    parser.add_argument("-o", help="also write the table to this file")
    args = parser.parse_args()

    everything = [e for e in entries(args.build_dir) if chosen(e, args)]
    log_dir = os.path.join(args.build_dir, "test-cpu-logs")
    os.makedirs(log_dir, exist_ok=True)
    results = []
    started = time.monotonic()
    run(args.build_dir, [e for e in everything if e["setup"]], 1, log_dir, results)
    run(args.build_dir, [e for e in everything if not e["setup"] and not e["cleanup"]], args.j, log_dir, results)
    run(args.build_dir, [e for e in everything if e["cleanup"]], 1, log_dir, results)
    wall = time.monotonic() - started

    lines = [f"{'CPU s':>8} {'user s':>8} {'system s':>8} {'wall s':>8}  entry"]
    for r in sorted(results, key=lambda r: r["user"] + r["system"], reverse=True):
        mark = "" if r["passed"] else "  (failed)"
        lines.append(f"{r['user'] + r['system']:8.1f} {r['user']:8.1f} {r['system']:8.1f} {r['wall']:8.1f}  "
                     f"{r['name']}{mark}")
    user = sum(r["user"] for r in results)
    system = sum(r["system"] for r in results)
    failed = sum(1 for r in results if not r["passed"])
    lines.append(f"{user + system:8.1f} {user:8.1f} {system:8.1f} {wall:8.1f}  all {len(results)} entries, "
                 f"{failed} failed, {args.j} at a time")
    print("\n".join(lines))
    if args.o:
        with open(args.o, "w") as out:
            out.write("\n".join(lines) + "\n")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())

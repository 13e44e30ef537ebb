#!/usr/bin/python3
"""Prints a short digest of the failed tests of a ctest run: for each failed entry its failing
cases with their messages, or the last lines of its output when it crashed or timed out.

Usage: scripts/failure_digest.py <build dir>

A CI log keeps only the end of a run's output, where ctest's own report names the failed entries
but not why they failed; the digest is printed after it.
"""
import re
import sys
from pathlib import Path

CASE_LINES = 8  # lines kept after each failure message (log lines left out)
TAIL_LINES = 25  # lines kept from an entry without a failure message
ENTRY_LINES = 40  # at most this many lines per entry
LOG_LINE = re.compile(r'^(\d{4}-\d\d-\d\dT\S+ |TVNLogger :)')  # the application's own log


def entries(log):
    """Yields (name, output lines, passed) for every entry of a LastTest.log."""
    name, output, in_output = None, [], False
    for line in log.splitlines():
        m = re.match(r'^\d+/\d+ Test: (.+)$', line)
        if m:
            name, output, in_output = m.group(1), [], False
        elif line == 'Output:':
            in_output = True
        elif line == '<end of output>':
            in_output = False
        elif in_output:
            if not line.startswith('-' * 58):
                output.append(line)
        elif name and line.startswith('Test ') and line.endswith('.'):
            yield name, output, line == 'Test Passed.'
            name = None


def digest(output):
    output = [line for line in output if not LOG_LINE.match(line)]
    kept = set()
    for i, line in enumerate(output):
        if ': Failure' in line or line.startswith('[  FAILED  ]') or 'ERROR: AddressSanitizer' in line \
                or 'runtime error:' in line or line.startswith('SUMMARY:'):
            kept.update(range(i, min(len(output), i + (CASE_LINES if ': Failure' in line else 1))))
    return ([output[i] for i in sorted(kept)] or output[-TAIL_LINES:])[:ENTRY_LINES]


def main():
    log = Path(sys.argv[1]) / 'Testing' / 'Temporary' / 'LastTest.log'
    if not log.exists():
        return
    failed = [(name, output) for name, output, passed in entries(log.read_text(errors='replace')) if not passed]
    if not failed:
        return
    print('== Why the failed tests failed')
    for name, output in failed:
        print(f'-- {name}')
        for line in digest(output):
            print('   ' + line[:300])


if __name__ == '__main__':
    main()

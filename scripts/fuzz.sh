#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for a bounded time, seeded with the test
# fixtures: for the WBXML reader the readable ActiveSync XML turned into WBXML by libwbxml2, for the
# XML reader and the EWS and REST replies the EWS and REST reply fixtures, for the autodiscovery
# readers the autodiscover reply fixtures and a few SRV record data, for the MIME reader the real
# messages of python3's test suite (line ends made CR LF) and the messages python3 composes in the
# MIME tests (tests/mime/email_digest.py), for the vCard reader the card fixtures, for the message
# body cleaner the HTML parts of python3's test-suite messages and a few hostile bodies, for the event
# notes' path a few hostile notes (HTML and plain text). Inputs that once made a
# reader fail are kept in tests/data/fuzz-regressions/<target>/ and run first every time. Fails on
# any crash, leak or sanitizer report. In the sanitizer tree's light set (VESQUOR_SANITIZER_SET=light,
# which scripts/test.sh chooses on fewer than four cores) the targets carry UndefinedBehaviorSanitizer
# alone: libFuzzer still fuzzes, and undefined behaviour, crashes, time-outs and memory over the limit
# still fail, but a read or write out of bounds or after free is found only where it crashes, and
# leaks are not found (leak detection needs AddressSanitizer).
# Usage: scripts/fuzz.sh [seconds for all targets together, split evenly; default 60]
# The targets come from the sanitizer tree (build/test, where the tests are built too); with
# VESQUOR_FUZZ_TREE=fuzz from the optimised fuzz tree (build/fuzz), which runs many more inputs a
# second for longer sessions.
set -euo pipefail
cd "$(dirname "$0")/.."
total="${1:-60}"
targets=(wbxml xml_replies autodiscover mime icalendar timezone_blob vcard html_body event_notes)
seconds=$(( (total + ${#targets[@]} - 1) / ${#targets[@]} ))

kind="${VESQUOR_FUZZ_TREE:-test}"
tree="build/$kind"
scripts/build.sh "$kind" "${targets[@]/#/fuzz_}"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# One seed per fixture and reader: the first byte picks the reader (see the target's source).
seed() { # <corpus> <name> <selector> <file>
    { printf "\\x$(printf %02x "$3")"; cat "$4"; } > "$1/seed-$2-$3"
}

seed_wbxml() { # <corpus>
    local n=0 xml selector
    while IFS= read -r -d '' xml; do
        if xml2wbxml -v 1.3 -n -a -o "$work/seed.wbxml" "$xml" >/dev/null 2>&1; then
            for selector in $(seq 0 19); do
                seed "$1" "$n" "$selector" "$work/seed.wbxml"
            done
            n=$((n + 1))
        fi
    done < <(find tests/data/activesync -name '*.xml' -print0 2>/dev/null)
    echo "$n"
}

seed_xml_replies() { # <corpus>
    local n=0 file selector
    # Selectors 0-2: the XML reader, the GetFolder reply, the Subscribe reply; 3: the REST reply.
    while IFS= read -r -d '' file; do
        for selector in 0 1 2; do
            seed "$1" "$n" "$selector" "$file"
        done
        n=$((n + 1))
    done < <(find tests/data/ews -type f -print0 2>/dev/null)
    while IFS= read -r -d '' file; do
        seed "$1" "$n" 3 "$file"
        n=$((n + 1))
    done < <(find tests/data/rest -type f -print0 2>/dev/null)
    echo "$n"
}

seed_mime() { # <corpus>
    local n=0 file selector
    mkdir -p "$work/composed"
    /usr/bin/python3 tests/mime/email_digest.py compose "$work/composed" >/dev/null
    while IFS= read -r -d '' file; do
        /usr/bin/python3 -c 'import sys; d = open(sys.argv[1], "rb").read().replace(b"\r\n", b"\n"); open(sys.argv[2], "wb").write(d.replace(b"\n", b"\r\n"))' \
            "$file" "$work/seed.eml"
        # Selectors 0-3: the message, the decoders, the header parser, dates (see the target's source).
        for selector in 0 1 2 3; do
            seed "$1" "$n" "$selector" "$work/seed.eml"
        done
        n=$((n + 1))
    done < <(find /usr/lib/python3.11/test/test_email/data -name 'msg_*.txt' -print0 2>/dev/null; \
             find "$work/composed" -name '*.eml' -print0)
    echo "$n"
}

seed_autodiscover() { # <corpus>
    local n=0 file selector
    # Selector 0: SRV record data (priority, weight, port, target labels, with and without pointers);
    # 1 and 2: the two autodiscover reply readers, seeded with the reply fixtures.
    printf '\x00\x00\x0a\x00\x32\x01\xbb\x04mail\x07example\x04test\x00' > "$1/seed-srv-0"
    printf '\x00\x00\x0a\x00\x32\x01\xbb\x04mail\xc0\x0d\x04test\x00' > "$1/seed-srv-1"
    printf '\x00\x00\x01\x00\x01\x20\xfb\xc0\x06' > "$1/seed-srv-2"
    while IFS= read -r -d '' file; do
        for selector in 1 2; do
            seed "$1" "$n" "$selector" "$file"
        done
        n=$((n + 1))
    done < <(find tests/data/autodiscover -type f -print0 2>/dev/null)
    echo "$n"
}

seed_icalendar() { # <corpus>
    # The reader's seeds are made here (tests/data holds no .ics files).
    printf 'BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:a\r\nSUMMARY:x\\, y\\;\r\n z\r\nDTSTART;TZID=Europe/Berlin:20240301T090000\r\nDTEND:20240301T100000Z\r\nRRULE:FREQ=WEEKLY;COUNT=3\r\nATTENDEE;CN="A, B";PARTSTAT=ACCEPTED:mailto:a@b\r\nBEGIN:VALARM\r\nTRIGGER:-PT15M\r\nEND:VALARM\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n' > "$1/seed-0"
    printf 'BEGIN:VCALENDAR\nBEGIN:VEVENT\nDTSTART;VALUE=DATE:20240229\nRECURRENCE-ID:20240229T000000Z\nEXDATE:20240301T000000Z,20240302T000000Z\nEND:VEVENT\nEND:VCALENDAR\n' > "$1/seed-1"
    echo 2
}

seed_timezone_blob() { # <corpus>
    # Blobs built by zoneinfo: even selector the bytes, odd selector the base64 text.
    local n=0 line
    while IFS= read -r line; do
        printf '%s' "$line" > "$work/seed.b64"
        base64 -d "$work/seed.b64" > "$work/seed.blob" 2>/dev/null || continue
        seed "$1" "$n" 0 "$work/seed.blob"
        seed "$1" "$n" 1 "$work/seed.b64"
        n=$((n + 1))
    done < <(/usr/bin/python3 tests/data/calendar/tz_blobs.py 2024 Europe/Berlin - Australia/Sydney - Asia/Kolkata - UTC - \
             | /usr/bin/python3 -c 'import json, sys; [print(e["blob"]) for e in json.load(sys.stdin)]')
    echo "$n"
}

seed_vcard() { # <corpus>
    # The card fixtures as they stand (the target's own choice of fallback code page goes by length).
    local n=0 file
    while IFS= read -r -d '' file; do
        cp "$file" "$1/seed-$n"
        n=$((n + 1))
    done < <(find tests/data/contacts -name '*.vcf' -print0 2>/dev/null)
    echo "$n"
}

seed_html_body() { # <corpus>
    # The first byte's lowest bit asks for editability to be removed (see the target's source).
    local n=0 file
    printf '\x00<html><head><style>body{background:#fff url(https://x.test/a.png)}</style></head><body bgcolor=red onload=x()><p style="color:red;width:expression(1)">a<b>b</p></b><script>alert(1)</script><a href="java&#x09;script:x">l</a><img src=cid:p1 onerror=y><table><tr><td>c<td>d</table><!-- c --><svg><script>z</script></svg><form action=f><input value=v></form></body></html>' > "$1/seed-0"
    printf '\x01<div contenteditable=true><noscript><p title="</noscript><img src=x onerror=a>"></noscript><iframe srcdoc="<b>x</b>"></iframe><meta http-equiv=refresh content=0><o:p>w</o:p></div>' > "$1/seed-1"
    n=2
    while IFS= read -r -d '' file; do
        if grep -qi '<html' "$file"; then
            { printf '\x00'; cat "$file"; } > "$1/seed-$n"
            n=$((n + 1))
        fi
    done < <(find /usr/lib/python3.11/test/test_email/data /usr/lib/python3.11/test -maxdepth 1 \( -name '*.txt' -o -name '*.html' \) -size -20k -print0 2>/dev/null)
    echo "$n"
}

seed_event_notes() { # <corpus>
    # The first byte's lowest bit: HTML notes (1) or plain text (0); the rest of it sets the text's
    # small length bound (see the target's source).
    printf '\x01<div>Agenda <iframe srcdoc="<p>in the frame</p><script>parent.document.title=1</script>"></iframe><script>document.title=2</script><img src="https://x.test/a.png" onerror="document.title=3"> items</div><p>a &amp; b</p>' > "$1/seed-0"
    printf '\x41<html><head><title>T</title><style>p{}</style></head><body><p>line<br>two</p><script>x()</script>&lt;b&gt; &#x26; &AElig;</body></html>' > "$1/seed-1"
    printf '\x00Join: https://meet.example.test/j/123?pwd=a&b <script>alert(1)</script>\r\ncall +1 650 253 0000\n\nthe end' > "$1/seed-2"
    { printf '\x20'; for i in $(seq 1 1100); do printf 'line %d\n' "$i"; done; } > "$1/seed-3"
    echo 4
}

for target in "${targets[@]}"; do
    corpus="$work/corpus-$target"
    mkdir -p "$corpus"
    n="$("seed_$target" "$corpus")"
    if [ -d "tests/data/fuzz-regressions/$target" ]; then
        cp tests/data/fuzz-regressions/"$target"/* "$corpus/"
    fi
    echo "fuzz_$target: $n fixtures as seeds, $seconds s"
    VESQUOR_DATA_ROOT="$work/root" "$tree/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 -verbosity=0 \
        -rss_limit_mb=2048 -print_final_stats=1 -close_fd_mask=3 "$corpus"
done

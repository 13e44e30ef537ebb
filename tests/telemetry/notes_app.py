#!/usr/bin/env python3
"""Plays the companion notes application for the tests: opened with a URL, it finds the pasteboard
the URL names (a folder under $XDG_RUNTIME_DIR/vesquor-pasteboards), reads the keyed archive with
plistlib and writes what it found as JSON.

    notes_app.py <url> <result.json>
"""
import json, os, plistlib, sys
from urllib.parse import urlsplit, parse_qs, unquote

url, result_path = sys.argv[1], sys.argv[2]
parts = urlsplit(url)
root = os.path.join(os.environ.get("XDG_RUNTIME_DIR", "/tmp"), "vesquor-pasteboards")
if parts.scheme == "tvnnotesex":
    assert parts.netloc == "kSendDataAction", parts.netloc
    query = parse_qs(parts.query, strict_parsing=True)
    name, item_type = query["pasteboardname"][0], query["pasteboarditemname"][0]
elif parts.scheme == "tvnnotes":
    assert parts.query == "kTNPasteboardNameQuery", parts.query
    name, item_type = unquote(parts.fragment), "com.tovrin.NotesDataSharing.DataPackage"
else:
    raise SystemExit("unknown scheme " + parts.scheme)
for piece in (name, item_type):
    assert piece and "/" not in piece and piece not in (".", ".."), piece
with open(os.path.join(root, name, item_type), "rb") as f:
    raw = f.read()
assert raw.startswith(b"bplist00")
archive = plistlib.loads(raw)
objects = archive["$objects"]
assert archive["$archiver"] == "NSKeyedArchiver" and archive["$version"] == 100000
assert objects[0] == "$null"
root_ref = archive["$top"]["kTNPackageDataKey"]
assert isinstance(root_ref, plistlib.UID)
package = objects[root_ref.data]
klass = objects[package["$class"].data]
assert klass["$classname"] == "TNNotesSharingPackage" and "NSObject" in klass["$classes"], klass


def deref(value):
    if isinstance(value, plistlib.UID):
        return None if value.data == 0 else objects[value.data]
    return value


result = {
    "scheme": parts.scheme, "pasteboard": name, "type": item_type,
    "keys": sorted(k for k in package if k != "$class"),
    "opType": package["kTNPackageOPTypeKey"],
    "body": deref(package["kTNPackageBodyKey"]),
    "returnURL": deref(package["kTNPackageReturnURLKey"]),
    "subject": deref(package["kTNPackageSubjectKey"]),
    "attachments": deref(package["kTNPackageAttachmentsKey"]),
}
with open(result_path, "w") as f:
    json.dump(result, f)

#!/usr/bin/python3
"""The message a SendMail request carried, read by python3's email package.

    sent_mime.py BODY_FILE

BODY_FILE is the request body as the server received it: the MIME text itself (protocol versions
below 14.0), or a WBXML SendMail, SmartReply or SmartForward document whose Mime element holds it
as opaque data. Prints one JSON object: "wrapped" (whether it came in WBXML), "mime_length",
"mime_sha256", "to" (a list of [display name, address]), and "attachments", one
{"filename", "length", "sha256"} per attachment part, its content decoded from base64. Exits 1 when
the WBXML document is not well formed around the opaque data (bytes left over or missing).
"""

import email
import email.policy
import hashlib
import json
import sys

WBXML_HEADER = b"\x03\x01\x6a\x00"
SWITCH_PAGE, END, STR_I, OPAQUE = 0x00, 0x01, 0x03, 0xC3


def mb_uint32(data, offset):
    value = 0
    while True:
        byte = data[offset]
        offset += 1
        value = (value << 7) | (byte & 0x7F)
        if not byte & 0x80:
            return value, offset


def opaque_mime(data):
    """The one opaque value of the document, checking every token around it."""
    offset, depth, found = len(WBXML_HEADER), 0, None
    while offset < len(data):
        token = data[offset]
        offset += 1
        if token == SWITCH_PAGE:
            offset += 1
        elif token == END:
            depth -= 1
        elif token == STR_I:
            offset = data.index(b"\x00", offset) + 1
        elif token == OPAQUE:
            length, offset = mb_uint32(data, offset)
            if offset + length > len(data) or found is not None:
                sys.exit("the opaque data does not fit the document")
            found = data[offset:offset + length]
            offset += length
        elif token & 0x40:
            depth += 1
    if depth != 0 or found is None:
        sys.exit("the document is not well formed around its opaque data")
    return found


def main():
    with open(sys.argv[1], "rb") as f:
        data = f.read()
    wrapped = data.startswith(WBXML_HEADER)
    mime = opaque_mime(data) if wrapped else data
    del data
    message = email.message_from_bytes(mime, policy=email.policy.default)
    attachments = []
    for part in message.iter_attachments():
        content = part.get_payload(decode=True) or b""
        attachments.append({"filename": part.get_filename(), "length": len(content),
                            "sha256": hashlib.sha256(content).hexdigest()})
    to = [[a.display_name, a.addr_spec] for a in message["to"].addresses] if message["to"] else []
    print(json.dumps({"wrapped": wrapped, "mime_length": len(mime),
                      "mime_sha256": hashlib.sha256(mime).hexdigest(), "to": to,
                      "attachments": attachments}))


if __name__ == "__main__":
    main()

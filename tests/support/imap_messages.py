"""Whole messages read over IMAP (python3's imaplib) by the tests that check what the real server
holds, safe against the other tests working in the same mailboxes at the same time.

imaplib hands back every untagged FETCH reply it has gathered, not only the one asked for: a flag
another session changed meanwhile arrives as a reply of its own ("7 (FLAGS (\\Seen))"), before or
after the message asked for, and a message expunged since the search answers nothing. So messages
are found and read by UID, and a read picks the one reply that carries that message's body."""
import re


def uids(imap, *criteria, charset=None):
    """The UIDs (bytes) of the selected mailbox's messages that match the search criteria."""
    prefix = ("CHARSET", charset) if charset else ()
    typ, data = imap.uid("SEARCH", *prefix, *criteria)
    return data[0].split() if typ == "OK" and data and data[0] else []


def whole_message(imap, uid):
    """The raw bytes of the message with that UID, or None when it is gone. PEEK: a plain fetch
    would mark the message read for the other tests."""
    typ, fetched = imap.uid("FETCH", uid, "(BODY.PEEK[])")
    if typ != "OK":
        return None
    wanted = re.compile(rb"\bUID %s\b" % re.escape(uid if isinstance(uid, bytes) else str(uid).encode()))
    for part in fetched or []:
        if isinstance(part, tuple) and b"BODY[]" in part[0] and wanted.search(part[0]):
            return part[1]
    return None

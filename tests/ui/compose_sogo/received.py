"""What alice's INBOX holds of the messages whose subject holds a tag, read over IMAP with python3's
email package: a JSON list of {"subject", "to", "text"} (text: the text of the HTML or plain part)."""
import email
import email.policy
import html.parser
import imaplib
import json
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
import imap_messages  # noqa: E402

HOST, IMAP_PORT = "127.0.0.1", 20143
USER, PASSWORD = "alice", "alice-secret-1"


class Text(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.parts = []

    def handle_data(self, data):
        self.parts.append(data)


def main(tag):
    imap = imaplib.IMAP4(HOST, IMAP_PORT)
    imap.login(USER, PASSWORD)
    imap.select("INBOX", readonly=True)
    found = []
    for uid in imap_messages.uids(imap, "SUBJECT", tag.encode(), charset="UTF-8"):
        raw = imap_messages.whole_message(imap, uid)
        if raw is None:
            continue
        message = email.message_from_bytes(raw, policy=email.policy.default)
        body = message.get_body(preferencelist=("html", "plain"))
        content = body.get_content() if body else ""
        if body is not None and body.get_content_type() == "text/html":
            parser = Text()
            parser.feed(content)
            content = "".join(parser.parts)
        found.append({"subject": str(message["Subject"]), "to": str(message["To"] or ""), "text": content})
    imap.logout()
    print(json.dumps(found))


if __name__ == "__main__":
    main(sys.argv[1])

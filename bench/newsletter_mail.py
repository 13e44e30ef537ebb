#!/usr/bin/env python3
"""Sends the benchmarks' newsletter (MailBodies.h: oneMegabyteBody) to alice on the local ActiveSync
server's mail side, for measuring its opening in the release application:

  bench/newsletter_mail.py <subject> [--pictures N]

The HTML is the benchmarks' body of about 1 MB (a style sheet, nested tables, a picture per offer
named by cid:, a script and a click handler per offer for the cleaner to remove); its pictures go
with it as inline parts of a multipart/related message (the first N with --pictures; all 2,203
unless given), the project's own artwork in turn (resources/images, sorted by name), as the
benchmarks store them. SMTP on 127.0.0.1:20025 (the server's README), from bob to alice.
"""
import argparse
import pathlib
import smtplib
from email.message import EmailMessage

HOST = "127.0.0.1"
SMTP_PORT = 20025
ARTWORK = pathlib.Path(__file__).resolve().parent.parent / "resources" / "images"


def newsletter_html():
    # The same text as MailBodies.h's oneMegabyteBody, offer by offer, to at least 1,000,000 characters.
    body = ("<html><head><style>body { background: #f4f4f4; font-family: sans-serif } .card { "
            "border: 1px solid "
            "#ddd; padding: 8px } td.price { color: #060; font-weight: bold }</style></head>"
            "<body bgcolor=\"#f4f4f4\"><table width=\"100%\" cellpadding=\"4\">")
    row = 0
    while len(body) < 1_000_000:
        body += (f"<tr><td class=\"card\" style=\"background-color: #fff\" onclick=\"track({row})\">"
                 f"<img src=\"cid:pic{row}@example\" width=\"48\" height=\"48\" alt=\"Item {row}\">"
                 f"<h3>Offer number {row}</h3><p>Lorem ipsum dolor sit amet, <b>consectetur</b> adipiscing "
                 "elit, sed do <i>eiusmod</i> tempor incididunt ut labore et dolore magna aliqua. "
                 f"<a href=\"https://shop.example.test/item/{row}?utm=mail\">See the offer</a></p>"
                 f"<script>trackView({row})</script></td><td class=\"price\">{row % 100}.99</td></tr>")
        row += 1
    return body + "</table></body></html>"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("subject")
    parser.add_argument("--pictures", type=int, default=None)
    options = parser.parse_args()
    artwork = sorted(ARTWORK.glob("*.png"))
    if not artwork:
        raise SystemExit(f"no artwork in {ARTWORK}")
    message = EmailMessage()
    message["From"] = "Bob <bob@example.test>"
    message["To"] = "Alice <alice@example.test>"
    message["Subject"] = options.subject
    message.set_content("This newsletter is best read as HTML.\n")
    text = newsletter_html()
    message.add_alternative(text, subtype="html")
    html = message.get_payload()[1]
    count = text.count('src="cid:') if options.pictures is None else options.pictures
    for picture in range(count):
        data = artwork[picture % len(artwork)].read_bytes()
        html.add_related(data, maintype="image", subtype="png", cid=f"<pic{picture}@example>",
                         filename=f"pic{picture}.png", disposition="inline")
    with smtplib.SMTP(HOST, SMTP_PORT, timeout=60) as smtp:
        smtp.send_message(message, to_addrs=["alice@example.test"])


if __name__ == "__main__":
    main()

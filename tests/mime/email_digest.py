#!/usr/bin/python3
"""python3's email package as an independent MIME reader and writer for the MIME tests.

    email_digest.py digest FILE...     one JSON digest per message file, as a JSON list
    email_digest.py compose DIRECTORY  writes messages composed by python3 (every charset and
                                       transfer encoding, RFC 2231 names, nesting) as NAME.eml and
                                       prints the list of names

A digest holds the decoded subject, the sender and recipients (From, To, Cc and Bcc, each a list of
[display name, address]), the body that the MIME reader's extraction would choose (its rules applied
here to python3's parse tree and python3's decoding), and each attachment's name, media type, inline
flag and SHA-256.
"""

import email
import email.policy
import hashlib
import json
import os
import sys
from email.message import EmailMessage

MAX_DEPTH = 32


def html_of_text(text):
    out = []
    i = 0
    while i < len(text):
        c = text[i]
        if c == '\r':
            out.append('<br>\n')
            if i + 1 < len(text) and text[i + 1] == '\n':
                i += 1
        elif c == '\n':
            out.append('<br>\n')
        elif c == '"':
            out.append('&quot;')
        elif c == '&':
            out.append('&amp;')
        elif c == "'":
            out.append('&#39;')
        elif c == '<':
            out.append('&lt;')
        elif c == '>':
            out.append('&gt;')
        elif (ord(c) < 0x20 and c != '\t') or ord(c) == 0x7F or 0x80 <= ord(c) <= 0x9F:
            pass
        else:
            out.append(c)
        i += 1
    return ('<meta http-equiv="Content-Type" content="text/html; charset=utf-8">\n<div dir="auto">\n'
            + ''.join(out) + '</div>\n')


def decode_text(data, charset):
    """Strictly in the charset; a charset python3 does not know: UTF-8, else Windows-1252."""
    try:
        return data.decode(charset)
    except LookupError:
        try:
            return data.decode('utf-8')
        except UnicodeDecodeError:
            return data.decode('cp1252', errors='replace')
    except UnicodeDecodeError:
        return None


def param(part, header, name):
    value = part.get(header)
    if value is None:
        return None
    params = getattr(value, 'params', None)
    if params is None:
        return None
    for key, val in params.items():
        if key.lower() == name:
            return str(val)
    return None


def content_id(part):
    value = part.get('content-id')
    if value is None:
        return ''
    value = str(value).strip()
    if value.startswith('<') and value.endswith('>'):
        return value[1:-1].strip()
    return ''


def empty():
    return {'text': None, 'html': None, 'attachments': None}


def extract_leaf(part, in_multipart):
    ctype = part.get_content_type() if part.get('content-type') is not None else 'text/plain'
    is_text = ctype == 'text/plain'
    is_html = ctype == 'text/html'
    disposition = part.get_content_disposition()
    cid = content_id(part)
    file_name = param(part, 'content-disposition', 'filename')
    if disposition not in ('attachment', 'inline') and (not cid or is_text or is_html):
        role = 'text' if is_text else 'html' if is_html else None
        if role is None:
            return empty()
    else:
        if disposition is None and '@' in cid:
            file_name = cid[:cid.index('@')]
        if cid or disposition != 'inline':
            role = 'attachment'
        else:
            role = 'text' if is_text else 'html' if is_html else 'attachment'

    cte = str(part.get('content-transfer-encoding', '7bit')).strip().lower()
    if cte not in ('7bit', '8bit', 'binary', 'base64', 'quoted-printable'):
        return empty()
    is_message = ctype == 'message/rfc822'
    inner_subject = None
    if is_message:
        inner = part.get_payload(0) if part.is_multipart() else None
        data = inner.as_bytes(policy=email.policy.SMTP) if inner is not None else b''
        if inner is not None and inner.get('subject') is not None:
            inner_subject = str(inner['subject'])
    else:
        data = part.get_payload(decode=True) or b''
        # The reader's part text ends in the CR LF before the next delimiter; python3's does not.
        if in_multipart and cte != 'base64':
            data += b'\r\n'
    result = empty()
    if role in ('text', 'html'):
        text = decode_text(data, part.get_content_charset() or 'us-ascii')
        if text is not None:
            result[role] = text
        return result
    is_inline = disposition == 'inline' or bool(cid)
    if is_message:
        if not file_name:
            file_name = inner_subject
        if not file_name:
            file_name = 'No subject'
        if os.path.splitext(file_name)[1].lower() != '.eml':
            file_name += '.eml'
    elif file_name is None:
        if ctype == 'message/delivery-status':
            file_name, is_inline = 'Document.txt', False
        elif ctype == 'text/calendar':
            file_name, is_inline = 'Mail Attachment.ics', False
    if not file_name:
        file_name = param(part, 'content-type', 'name')
    result['attachments'] = [{'name': file_name, 'type': ctype, 'inline': is_inline,
                              'sha256': hashlib.sha256(data).hexdigest(), 'message': is_message}]
    return result


def extract(part, depth, in_multipart):
    if part.get_content_maintype() != 'multipart' or not part.is_multipart():
        return extract_leaf(part, in_multipart)
    if depth >= MAX_DEPTH:
        return empty()
    children = part.get_payload()
    if part.get_content_type() == 'multipart/alternative':
        result = empty()
        for child in children:
            r = extract(child, depth + 1, True)
            if r['text'] is not None or r['html'] is not None or r['attachments'] is not None:
                result = r
        return result
    result = empty()
    for child in children:
        r = extract(child, depth + 1, True)
        if r['text'] is not None and result['html'] is not None:
            r['html'], r['text'] = html_of_text(r['text']), None
        if r['html'] is not None and result['text'] is not None:
            result['html'], result['text'] = html_of_text(result['text']), None
        if r['text'] is not None:
            result['text'] = (result['text'] or '') + r['text']
        if r['html'] is not None:
            result['html'] = (result['html'] or '') + r['html']
        if r['attachments'] is not None:
            result['attachments'] = (result['attachments'] or []) + r['attachments']
    return result


def addresses(message, name):
    value = message.get(name)
    if value is None:
        return []
    try:
        return [[a.display_name, a.addr_spec] for a in value.addresses]
    except Exception:  # an unparseable address header
        return []


def digest(data):
    message = email.message_from_bytes(data, policy=email.policy.default)
    result = extract(message, 0, False)
    subject = message.get('subject')
    kind, body = '', ''
    if result['html'] is not None:
        kind, body = 'html', result['html']
    elif result['text'] is not None:
        kind, body = 'text', result['text']
    return {'subject': None if subject is None else str(subject),
            'from': addresses(message, 'from'), 'to': addresses(message, 'to'),
            'cc': addresses(message, 'cc'), 'bcc': addresses(message, 'bcc'),
            'body_kind': kind, 'body': body, 'attachments': result['attachments'] or []}


def compose(directory):
    """Messages in every charset and transfer encoding, with RFC 2231 names and nesting."""
    names = []

    def save(name, message):
        with open(os.path.join(directory, name + '.eml'), 'wb') as f:
            f.write(message.as_bytes(policy=email.policy.SMTP))
        names.append(name)

    texts = {
        'utf-8': 'Grüße, 你好, Привет, こんにちは',
        'iso-8859-1': 'Café crème à la façon',
        'iso-8859-2': 'Zażółć gęślą jaźń',
        'iso-8859-5': 'Съешь же ещё этих',
        'iso-8859-7': 'Καλημέρα κόσμε',
        'koi8-r': 'Привет, мир',
        'windows-1251': 'Здравствуй, мир',
        'windows-1252': 'Fancy “quotes” – and €',
        'shift_jis': 'こんにちは世界',
        'euc-jp': '日本語のテキスト',
        'iso-2022-jp': '日本語のメール',
        'gb2312': '简体中文',
        'big5': '繁體中文',
        'euc-kr': '안녕하세요',
    }
    for charset, text in texts.items():
        for cte in ('quoted-printable', 'base64', '8bit'):
            if charset == 'iso-2022-jp' and cte == '8bit':
                cte = '7bit'
            m = EmailMessage()
            m['From'] = 'Sender <sender@example.test>'
            m['To'] = 'Receiver <rcpt@example.test>'
            m['Subject'] = text + ' / ' + charset
            m.set_content(text + '\nsecond line\n', charset=charset, cte=cte)
            save('text-%s-%s' % (charset, cte), m)

    m = EmailMessage()
    m['From'] = '"Zoë Ünal" <zoe@example.test>'
    m['To'] = '"Ærøskøbing" <a@example.test>, plain@example.test'
    m['Subject'] = 'Nested: mixed, alternative, related ✓'
    m.set_content('Plain part\n')
    m.add_alternative('<html><body><p>HTML part <img src="cid:img1@example.test"></p></body></html>\n',
                      subtype='html')
    html = m.get_payload()[1]
    html.add_related(b'\x89PNG\r\n\x1a\n' + bytes(range(256)), maintype='image', subtype='png',
                     cid='<img1@example.test>', filename='bild ü.png')
    m.add_attachment('Ünïcödé attachment text\n'.encode('utf-8'), maintype='text', subtype='plain',
                     filename='notizen für später.txt')
    m.add_attachment(bytes(range(256)) * 50, maintype='application', subtype='octet-stream',
                     filename='très long nom de fichier avec beaucoup de caractères accentués éàü.bin')
    save('nested', m)

    inner = EmailMessage()
    inner['Subject'] = 'Inner message ∂'
    inner['From'] = 'inner@example.test'
    inner.set_content('inner body\n')
    outer = EmailMessage()
    outer['Subject'] = 'Forwarded'
    outer['From'] = 'outer@example.test'
    outer.set_content('see the forwarded message\n')
    outer.add_attachment(inner)
    save('forwarded', outer)

    m = EmailMessage()
    m['Subject'] = 'Only an attachment'
    m['From'] = 'x@example.test'
    m.add_attachment(b'%PDF-1.4\n' + bytes(range(200)), maintype='application', subtype='pdf',
                     filename='Bericht März.pdf')
    save('attachment-only', m)
    print(json.dumps(names))


def main():
    if len(sys.argv) >= 2 and sys.argv[1] == 'digest':
        out = []
        for path in sys.argv[2:]:
            with open(path, 'rb') as f:
                out.append(digest(f.read()))
        print(json.dumps(out))
    elif len(sys.argv) == 3 and sys.argv[1] == 'compose':
        compose(sys.argv[2])
    else:
        sys.exit(__doc__)


if __name__ == '__main__':
    main()

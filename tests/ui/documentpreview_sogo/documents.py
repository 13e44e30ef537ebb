#!/usr/bin/env python3
"""The server side of the document preview tests: one mail to alice through the real server's SMTP
port carrying documents of each kind and zip archives made by python3's zipfile and Info-ZIP's zip
(python3's email and smtplib), and the archives as python3's zipfile reads them.

  documents.py send <tag> <workdir> <pdf> <mp3>   makes the files in <workdir>, sends "<tag> documents"
                                                 from bob; prints {name: sha256} as JSON
  documents.py entries <zip> [password]           the entries as zipfile reads them, in the archive's
                                                 order: raw name (hex), name, folder, size, SHA-256 of
                                                 the bytes (null for folders, or when locked), as JSON
"""
import hashlib
import io
import json
import os
import shutil
import smtplib
import struct
import subprocess
import sys
import zipfile
import zlib
from email.message import EmailMessage

HOST = "127.0.0.1"
SMTP_PORT = 20025

JAPANESE = ("会議のお知らせ\n"
            "来週の月曜日、午前十時から第三会議室で四半期の売上について話し合います。\n"
            "資料は添付のファイルをご覧ください。よろしくお願いいたします。\n")
RUSSIAN = ("Уважаемые коллеги!\n"
           "Квартальный отчёт готов: выручка выросла во всех регионах.\n"
           "Просьба ознакомиться с приложенными таблицами до пятницы.\n")
HOSTILE_HTML = """<html><head><title>Untouched</title>
<meta http-equiv="refresh" content="0;url=https://example.test/refresh"></head>
<body><h1 id="marker">Quarterly figures</h1>
<p id="second">The script below must not run.</p>
<script>document.title = 'pwned'; document.getElementById('marker').textContent = 'script ran';</script>
<img id="broken" src="x" onerror="document.title = 'pwned by handler'">
<p><a id="js" href="javascript:document.title='pwned by link'">Run</a>
<a id="file" href="file:///etc/passwd">Local file</a></p>
</body></html>
"""


def png(width, height):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    rows = b"".join(b"\0" + b"".join(bytes(((x * 6) % 256, (y * 8) % 256, 160)) for x in range(width))
                    for y in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def archive(path):
    inner = io.BytesIO()
    with zipfile.ZipFile(inner, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("inner.txt", "Inside the inner archive.\n")
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("readme.txt", "The archive's own readme.\n")
        z.writestr("docs/report.txt", "Report in docs.\n" * 40)
        z.writestr("docs/sub/deep.txt", "Deep inside docs/sub.\n")
        z.writestr("p/docs/one.txt", "Only in p/docs.\n")
        z.writestr("q/docs/two.txt", "Only in q/docs.\n")
        z.writestr(zipfile.ZipInfo("empty/"), b"")
        z.writestr("late/a.txt", "Listed before its folder's own entry.\n")
        z.writestr(zipfile.ZipInfo("late/"), b"")
        z.writestr("__MACOSX/._readme.txt", b"\0\5\26\7mac resource fork")
        z.writestr("docs/.DS_Store", b"Bud1 finder data")
        z.writestr("inner.zip", inner.getvalue())
        z.writestr("Grüße.txt", "Ein Name in UTF-8.\n")


def shift_jis_archive(workdir, path):
    # Info-ZIP stores file names as the bytes it finds on disk: Shift JIS, without the UTF-8 flag.
    root = os.path.join(workdir, "sjis-src")
    os.makedirs(root, exist_ok=True)
    folder = os.path.join(root.encode(), "資料".encode("shift_jis"))
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "議事録.txt".encode("shift_jis")), "wb") as f:
        f.write("議事録の本文です。\n".encode("shift_jis"))
    with open(os.path.join(root.encode(), "予定表.txt".encode("shift_jis")), "wb") as f:
        f.write("予定表\n".encode("shift_jis"))
    subprocess.run([b"zip", b"-q", b"-r", os.path.abspath(path).encode(), "資料".encode("shift_jis"),
                    "予定表.txt".encode("shift_jis")], cwd=root, check=True, env={"LANG": "C", "PATH": os.environ["PATH"]})
    # Names that are no UTF-8 are left to no one else to remove.
    shutil.rmtree(root.encode())


def locked_archive(workdir, path):
    root = os.path.join(workdir, "locked-src")
    os.makedirs(root, exist_ok=True)
    with open(os.path.join(root, "secret.txt"), "w") as f:
        f.write("The password protected figures.\n" * 20)
    with open(os.path.join(root, "open.txt"), "w") as f:
        f.write("Not locked.\n")
    subprocess.run(["zip", "-q", "-P", "correct horse", os.path.abspath(path), "secret.txt"], cwd=root, check=True)
    subprocess.run(["zip", "-q", os.path.abspath(path), "open.txt"], cwd=root, check=True)


def bomb_archive(path):
    chunk = b"\0" * (1 << 20)
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
        with z.open("zeros.bin", "w", force_zip64=True) as f:
            for _ in range(300):
                f.write(chunk)


def send(tag, workdir, pdf, mp3):
    os.makedirs(workdir, exist_ok=True)
    files = {
        "photo.png": png(48, 32),
        "report.pdf": open(pdf, "rb").read(),
        "memo-ja.txt": JAPANESE.encode("shift_jis"),
        "letter-ru.txt": RUSSIAN.encode("windows-1251"),
        "page.html": HOSTILE_HTML.encode("utf-8"),
        "tone.mp3": open(mp3, "rb").read(),
    }
    makers = {"archive.zip": archive, "bomb.zip": bomb_archive}
    for name, make in makers.items():
        make(os.path.join(workdir, name))
    shift_jis_archive(workdir, os.path.join(workdir, "sjis.zip"))
    locked_archive(workdir, os.path.join(workdir, "locked.zip"))
    for name in ("archive.zip", "bomb.zip", "sjis.zip", "locked.zip"):
        files[name] = open(os.path.join(workdir, name), "rb").read()

    message = EmailMessage()
    message["From"] = "Bob <bob@example.test>"
    message["To"] = "Alice <alice@example.test>"
    message["Subject"] = f"{tag} documents"
    message.set_content("The documents are attached.\n")
    types = {"png": ("image", "png"), "pdf": ("application", "pdf"), "html": ("text", "html"),
             "mp3": ("audio", "mpeg"), "zip": ("application", "zip")}
    for name, data in files.items():
        extension = name.rsplit(".", 1)[1]
        if extension == "txt":
            # Text without a charset: the reader has to find it.
            message.add_attachment(data, maintype="application", subtype="octet-stream", filename=name)
            part = message.get_payload()[-1]
            part.replace_header("Content-Type", f'text/plain; name="{name}"')
        else:
            maintype, subtype = types[extension]
            message.add_attachment(data, maintype=maintype, subtype=subtype, filename=name)
        with open(os.path.join(workdir, name), "wb") as f:
            f.write(data)
    with smtplib.SMTP(HOST, SMTP_PORT, timeout=60) as smtp:
        smtp.send_message(message)
    print(json.dumps({name: hashlib.sha256(data).hexdigest() for name, data in files.items()}))


def entries(path, password=None):
    out = []
    with zipfile.ZipFile(path) as z:
        for info in z.infolist():
            raw = info.filename.encode("utf-8" if info.flag_bits & 0x800 else "cp437")
            digest = None
            if not info.is_dir():
                try:
                    digest = hashlib.sha256(z.read(info, pwd=password.encode() if password else None)).hexdigest()
                except RuntimeError:
                    digest = None  # locked
            out.append({"raw": raw.hex(), "name": info.filename, "folder": info.is_dir(), "size": info.file_size,
                        "sha256": digest})
    print(json.dumps(out))


if __name__ == "__main__":
    if sys.argv[1] == "send":
        send(*sys.argv[2:6])
    elif sys.argv[1] == "entries":
        entries(sys.argv[2], sys.argv[3] if len(sys.argv) > 3 else None)
    else:
        sys.exit(__doc__)

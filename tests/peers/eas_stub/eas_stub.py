#!/usr/bin/env python3
"""A scripted ActiveSync stand-in server on 127.0.0.1, for what a real server does not do on demand.

    eas_stub.py [<folder>]

Prints "PORT <n>" on stdout once it listens, then serves until stdin closes. A request body larger
than 1 MiB is not kept in memory: it is written, as it arrives, to a new file in <folder> (the
system's temporary folder when none is given), and its record names the file.

Control (plain HTTP on the same port):
  POST /__enqueue   a JSON object (or list of them) describing replies, queued in order:
                      match    "OPTIONS", a command name ("Provision", "Sync", ...) or "*"
                      status   HTTP status (200)
                      headers  {name: value}
                      body_hex the body as hexadecimal text ("" for none)
                      chunks   optional list of sizes: the body is sent chunked, in pieces of these
                               sizes (the rest as one last piece), each flushed on its own
                      delay    optional seconds to wait before answering
                      close    true: close the connection without answering
                      close_after  n: send the headers (with the full Content-Length) and the first n
                               bytes of the body, then close the connection
                      body_file    a path: the body is that file's content, streamed in 1 MiB pieces
                      gzip_zeros   n: the body is n zero bytes gzip-compressed, declared
                               "Content-Encoding: gzip" whatever the client asked (a reply that
                               inflates a thousandfold)
                      trickle  seconds: the body is sent one byte at a time, this long between bytes
                      gzip_stream  true (with gzip_zeros): the body is compressed as it is sent,
                               chunked, a MiB of zeros at a time (no Content-Length, nothing made
                               beforehand)
                      endless  true (with trickle): the body is chunked and never ends, one byte
                               per interval until the client goes away
                      xml_mebibytes  n: the body is a well-formed XML document of about n MiB, made
                               as it is sent, chunked (no Content-Length to refuse it by)
  GET  /__requests  the requests received so far, as JSON: method, path, headers, body_hex, and for
                    a body kept in a file body_file (its path) and body_length
  POST /__reset     forgets the queue and the recorded requests (and removes the kept body files)

An OPTIONS request with nothing queued for it gets the default capabilities; any other request
with nothing queued gets 500.
"""
import json
import os
import socketserver
import sys
import tempfile
import threading
import time
from http.server import BaseHTTPRequestHandler, HTTPServer
from urllib.parse import parse_qs, urlsplit

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
import hostile_bodies  # noqa: E402
from hostile_bodies import write_chunked  # noqa: E402

DEFAULT_OPTIONS = {
    "status": 200,
    "headers": {
        "MS-ASProtocolVersions": "2.5,12.0,12.1,14.0,14.1",
        "MS-ASProtocolCommands": "Sync,SendMail,SmartForward,SmartReply,GetAttachment,FolderSync,MoveItems,"
                                 "MeetingResponse,Search,Settings,Ping,ItemOperations,ResolveRecipients,Provision",
        "MS-Server-ActiveSync": "14.1",
    },
    "body_hex": "",
}

lock = threading.Lock()
queue = []
received = []
# Bodies above this size go to a file of their own.
LARGE_BODY = 1 << 20
body_folder = sys.argv[1] if len(sys.argv) > 1 else tempfile.gettempdir()


class Server(socketserver.ThreadingMixIn, HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def read_body(self):
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length else b""

    def read_large_body(self, length):
        """The body into a new file, a MiB at a time: its path."""
        descriptor, path = tempfile.mkstemp(prefix="body-", dir=body_folder)
        with os.fdopen(descriptor, "wb") as out:
            left = length
            while left > 0:
                piece = self.rfile.read(min(left, 1 << 20))
                if not piece:
                    break
                out.write(piece)
                left -= len(piece)
        return path

    def send_plain(self, status, payload=b"", content_type="application/json"):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(payload)))
        self.end_headers()
        self.wfile.write(payload)

    def control(self, path, body):
        global queue, received
        if path == "/__enqueue":
            entries = json.loads(body or b"[]")
            with lock:
                queue.extend(entries if isinstance(entries, list) else [entries])
            self.send_plain(200, b"{}")
        elif path == "/__requests":
            with lock:
                payload = json.dumps(received).encode()
            self.send_plain(200, payload)
        elif path == "/__reset":
            with lock:
                for entry in received:
                    if entry.get("body_file") and os.path.exists(entry["body_file"]):
                        os.remove(entry["body_file"])
                queue = []
                received = []
            self.send_plain(200, b"{}")
        else:
            self.send_plain(404)

    def handle_any(self):
        parts = urlsplit(self.path)
        length = int(self.headers.get("Content-Length") or 0)
        record = {"method": self.command, "path": self.path,
                  "headers": {k: v for k, v in self.headers.items()}, "body_hex": ""}
        if length > LARGE_BODY and not parts.path.startswith("/__"):
            record["body_file"] = self.read_large_body(length)
            record["body_length"] = os.path.getsize(record["body_file"])
            body = b""
        else:
            body = self.read_body()
            record["body_hex"] = body.hex()
        if parts.path.startswith("/__"):
            self.control(parts.path, body)
            return
        command = parse_qs(parts.query).get("Cmd", [""])[0]
        key = "OPTIONS" if self.command == "OPTIONS" else command
        with lock:
            received.append(record)
            reply = None
            for index, entry in enumerate(queue):
                if entry.get("match", "*") in (key, "*"):
                    reply = queue.pop(index)
                    break
        if reply is None:
            reply = DEFAULT_OPTIONS if key == "OPTIONS" else {"status": 500, "body_hex": ""}
        self.answer(reply)

    def answer(self, reply):
        try:
            self.write_reply(reply)
        except (BrokenPipeError, ConnectionResetError):
            pass  # the client went away (a cancelled request)

    def write_reply(self, reply):
        if reply.get("delay"):
            time.sleep(float(reply["delay"]))
        if reply.get("close"):
            self.close_connection = True
            self.connection.shutdown(2)
            return
        if reply.get("body_file"):
            self.write_file_reply(reply)
            return
        payload = bytes.fromhex(reply.get("body_hex", ""))
        if reply.get("gzip_zeros") and reply.get("gzip_stream"):
            reply.setdefault("headers", {})["Content-Encoding"] = "gzip"
            self.write_chunked_pieces(reply, hostile_bodies.gzip_zeros(int(reply["gzip_zeros"])))
            return
        if reply.get("gzip_zeros"):
            payload = gzip_zeros(int(reply["gzip_zeros"]))
            reply.setdefault("headers", {})["Content-Encoding"] = "gzip"
        if reply.get("trickle") and reply.get("endless"):
            self.write_chunked_pieces(reply, hostile_bodies.endless_trickle(float(reply["trickle"])))
            return
        if reply.get("xml_mebibytes"):
            self.write_chunked_pieces(reply, hostile_bodies.oversized_xml(int(reply["xml_mebibytes"])))
            return
        if reply.get("trickle"):
            self.write_trickle(reply, payload)
            return
        chunks = reply.get("chunks")
        if reply.get("close_after") is not None:
            self.send_response(int(reply.get("status", 200)))
            for name, value in reply.get("headers", {}).items():
                self.send_header(name, value)
            self.send_header("Content-Length", str(len(payload)))
            self.end_headers()
            self.wfile.write(payload[:int(reply["close_after"])])
            self.wfile.flush()
            self.close_connection = True
            self.connection.shutdown(2)
            return
        self.send_response(int(reply.get("status", 200)))
        for name, value in reply.get("headers", {}).items():
            self.send_header(name, value)
        if chunks is None:
            self.send_header("Content-Length", str(len(payload)))
            self.end_headers()
            self.wfile.write(payload)
            self.wfile.flush()
            return
        self.send_header("Transfer-Encoding", "chunked")
        self.end_headers()
        pieces, offset = [], 0
        for size in chunks:
            pieces.append(payload[offset:offset + int(size)])
            offset += int(size)
        pieces.append(payload[offset:])
        for piece in pieces:
            if not piece:
                continue
            self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
            self.wfile.flush()
            time.sleep(0.05)
        self.wfile.write(b"0\r\n\r\n")
        self.wfile.flush()

    def write_trickle(self, reply, payload):
        self.send_response(int(reply.get("status", 200)))
        for name, value in reply.get("headers", {}).items():
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(payload)))
        self.end_headers()
        self.wfile.flush()
        for index in range(len(payload)):
            self.wfile.write(payload[index:index + 1])
            self.wfile.flush()
            time.sleep(float(reply["trickle"]))

    def write_chunked_pieces(self, reply, pieces):
        self.send_response(int(reply.get("status", 200)))
        for name, value in reply.get("headers", {}).items():
            self.send_header(name, value)
        self.send_header("Transfer-Encoding", "chunked")
        self.end_headers()
        write_chunked(self.wfile, pieces)

    def write_file_reply(self, reply):
        path = reply["body_file"]
        self.send_response(int(reply.get("status", 200)))
        for name, value in reply.get("headers", {}).items():
            self.send_header(name, value)
        self.send_header("Content-Length", str(os.path.getsize(path)))
        self.end_headers()
        with open(path, "rb") as body:
            while True:
                piece = body.read(1 << 20)
                if not piece:
                    break
                self.wfile.write(piece)
        self.wfile.flush()

    do_GET = do_POST = do_OPTIONS = do_PUT = handle_any


zeros_cache = {}


def gzip_zeros(count):
    """count zero bytes as one gzip member, made once and kept."""
    with lock:
        if count not in zeros_cache:
            zeros_cache[count] = b"".join(hostile_bodies.gzip_zeros(count))
        return zeros_cache[count]


def main():
    server = Server(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print("PORT %d" % server.server_address[1], flush=True)
    sys.stdin.read()  # the test process closes stdin (or exits) to stop the server
    server.shutdown()


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""A scripted HTTP/1.1 peer on 127.0.0.1 whose replies are fixtures, for the engine tests.

    scripted_peer.py <state dir> <fixtures dir>

It writes "<state dir>/port" once it accepts connections and runs until it is killed (or its
parent dies). Every request is appended as one JSON line to "<state dir>/requests.jsonl":
{"method", "path", "headers": {lower-case name: value}, "body": base64}.

The path says what to answer, segment by segment:
    /reply/<status>/<fixture>            the fixture file (relative to the fixtures dir) with that status;
                                         the fixture "-" gives a reply without body bytes
    /auth/<user>/<password>/<rest>       401 with a Basic challenge until the request carries those
                                         credentials, then answers <rest>
    /slow/<milliseconds>/<rest>          waits, then answers <rest>
    /brokengzip/<status>                 a body declared gzip that does not inflate
    /bomb/<status>/<mebibytes>           a gzip body of that many zero bytes (a thousandfold
                                         inflation), made as it is sent, in chunks
    /oversized/<status>/<mebibytes>      an XML body of that many mebibytes, made as it is sent, in
                                         chunks (no Content-Length to refuse it by)
    /trickle/<milliseconds>/<status>     a chunked body of one byte per that many milliseconds, forever
The hostile scripts (bomb, oversized, trickle) stand in for a hostile server: they end when the
client goes away.
A ".json" fixture is sent as application/json, anything else as text/xml; charset=utf-8.
"""
import base64, ctypes, json, os, signal, sys, threading, time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import unquote

from hostile_bodies import endless_trickle, gzip_zeros, oversized_xml, write_chunked

state_dir, fixtures_dir = sys.argv[1], sys.argv[2]
log_lock = threading.Lock()


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def record(self, body):
        entry = {"method": self.command, "path": self.path,
                 "headers": {k.lower(): v for k, v in self.headers.items()},
                 "body": base64.b64encode(body).decode()}
        with log_lock:
            with open(os.path.join(state_dir, "requests.jsonl"), "a") as f:
                f.write(json.dumps(entry) + "\n")

    def send(self, status, body, content_type, extra=()):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        # No kept-alive connections: none is left open in the client when its process ends.
        self.send_header("Connection", "close")
        self.close_connection = True
        for name, value in extra:
            self.send_header(name, value)
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def send_chunked(self, status, content_type, pieces, extra=()):
        """A chunked reply of the pieces an iterator makes, until it ends or the client goes away."""
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Transfer-Encoding", "chunked")
        self.send_header("Connection", "close")
        self.close_connection = True
        for name, value in extra:
            self.send_header(name, value)
        self.end_headers()
        write_chunked(self.wfile, pieces)

    def answer(self, parts):
        if parts and parts[0] == "auth" and len(parts) >= 3:
            expected = "Basic " + base64.b64encode(f"{parts[1]}:{parts[2]}".encode()).decode()
            if self.headers.get("Authorization") != expected:
                return self.send(401, b"", "text/plain", [("WWW-Authenticate", 'Basic realm="ews"')])
            return self.answer(parts[3:])
        if parts and parts[0] == "slow" and len(parts) >= 2:
            time.sleep(int(parts[1]) / 1000.0)
            return self.answer(parts[2:])
        if parts and parts[0] == "brokengzip" and len(parts) >= 2:
            return self.send(int(parts[1]), b"\x1f\x8b\x08\x00garbage-not-deflate", "application/json",
                             [("Content-Encoding", "gzip")])
        if parts and parts[0] == "bomb" and len(parts) >= 3:
            return self.send_chunked(int(parts[1]), "text/xml; charset=utf-8", gzip_zeros(int(parts[2]) << 20),
                                     [("Content-Encoding", "gzip")])
        if parts and parts[0] == "oversized" and len(parts) >= 3:
            return self.send_chunked(int(parts[1]), "text/xml; charset=utf-8", oversized_xml(int(parts[2])))
        if parts and parts[0] == "trickle" and len(parts) >= 3:
            return self.send_chunked(int(parts[2]), "text/xml; charset=utf-8", endless_trickle(int(parts[1]) / 1000.0))
        if parts and parts[0] == "reply" and len(parts) >= 3:
            status, name = int(parts[1]), "/".join(parts[2:])
            if name == "-":
                return self.send(status, b"", "text/plain")
            path = os.path.realpath(os.path.join(fixtures_dir, name))
            if not path.startswith(os.path.realpath(fixtures_dir) + os.sep) or not os.path.isfile(path):
                return self.send(404, b"no such fixture", "text/plain")
            with open(path, "rb") as f:
                body = f.read()
            kind = "application/json" if name.endswith(".json") else "text/xml; charset=utf-8"
            return self.send(status, body, kind)
        return self.send(404, b"unknown script", "text/plain")

    def handle_any(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        self.record(body)
        self.answer([unquote(p) for p in self.path.split("?")[0].split("/") if p])

    do_GET = do_POST = do_PUT = do_DELETE = do_HEAD = handle_any


def main():
    libc = ctypes.CDLL(None, use_errno=True)
    libc.prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG: die with the test process
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    tmp = os.path.join(state_dir, "port.tmp")
    with open(tmp, "w") as f:
        f.write(str(server.server_address[1]))
    os.rename(tmp, os.path.join(state_dir, "port"))
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    server.serve_forever()


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""A scripted autodiscover stand-in on 127.0.0.1: HTTPS and plain HTTP, for the autodiscovery tests.

    autodiscover_stub.py <state dir>

At start it makes, with the openssl command, a certificate authority and a server certificate for
the test names (*.example.test, example.test, *.other.test, *.srv.test, *.hoster.test, localhost and
127.0.0.1), writes the authority to "<state dir>/ca.pem", and prints
    PORTS <https port> <http port>
once both listen. It serves until its standard input closes.

Replies are scripted over plain HTTP on the HTTP port:
  POST /__enqueue   a JSON object (or list of them), queued in order:
                      host     the Host name to answer for ("*": any)
                      scheme   "https", "http" or "*" (default "*")
                      method   "POST", "GET" or "*" (default "*")
                      status   HTTP status (200)
                      headers  {name: value}
                      body     the body as text ("" for none)
                      sticky   true: the entry answers every matching request and stays queued
  GET  /__requests  the requests received so far, as JSON: scheme, method, host, path, headers, body
  POST /__reset     forgets the queue and the recorded requests
A request that nothing matches gets 404 with an empty body.
"""
import json
import os
import socketserver
import ssl
import subprocess
import sys
import threading
from http.server import BaseHTTPRequestHandler, HTTPServer

state_dir = sys.argv[1]
lock = threading.Lock()
queue = []
received = []

NAMES = ["*.example.test", "example.test", "*.mail.example.test", "*.other.test", "other.test", "*.srv.test", "srv.test",
         "*.hoster.test", "hoster.test", "*.outside.test", "outside.test", "localhost"]


def make_certificates():
    ca_key = os.path.join(state_dir, "ca.key")
    ca_pem = os.path.join(state_dir, "ca.pem")
    key = os.path.join(state_dir, "server.key")
    csr = os.path.join(state_dir, "server.csr")
    pem = os.path.join(state_dir, "server.pem")
    ext = os.path.join(state_dir, "server.ext")
    run = lambda *args: subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    run("openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", ca_key, "-out", ca_pem,
        "-days", "2", "-subj", "/CN=Autodiscover Test Authority")
    run("openssl", "req", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", csr,
        "-subj", "/CN=autodiscover.example.test")
    with open(ext, "w") as f:
        f.write("subjectAltName=" + ",".join(["DNS:" + n for n in NAMES] + ["IP:127.0.0.1"]) + "\n")
        f.write("extendedKeyUsage=serverAuth\n")
    run("openssl", "x509", "-req", "-in", csr, "-CA", ca_pem, "-CAkey", ca_key, "-CAcreateserial",
        "-out", pem, "-days", "2", "-extfile", ext)
    return pem, key


class Server(socketserver.ThreadingMixIn, HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    scheme = "http"

    def log_message(self, *args):
        pass

    def read_body(self):
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length else b""

    def send(self, status, headers, payload):
        self.send_response(status)
        for name, value in headers.items():
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(payload)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(payload)

    def control(self, path, body):
        global queue, received
        if path == "/__enqueue":
            entries = json.loads(body or b"[]")
            with lock:
                queue.extend(entries if isinstance(entries, list) else [entries])
            self.send(200, {"Content-Type": "application/json"}, b"{}")
        elif path == "/__requests":
            with lock:
                payload = json.dumps(received).encode()
            self.send(200, {"Content-Type": "application/json"}, payload)
        elif path == "/__reset":
            with lock:
                queue = []
                received = []
            self.send(200, {"Content-Type": "application/json"}, b"{}")
        else:
            self.send(404, {}, b"")

    def handle_any(self):
        body = self.read_body()
        raw_host = self.headers.get("Host") or ""
        host = raw_host.rsplit(":", 1)[0] if ":" in raw_host and not raw_host.endswith("]") else raw_host
        if self.scheme == "http" and self.path.startswith("/__"):
            self.control(self.path.split("?")[0], body)
            return
        with lock:
            received.append({"scheme": self.scheme, "method": self.command, "host": host, "path": self.path,
                             "headers": {k: v for k, v in self.headers.items()},
                             "body": body.decode("utf-8", "replace")})
            reply = None
            for index, entry in enumerate(queue):
                if entry.get("host", "*") not in ("*", host):
                    continue
                if entry.get("scheme", "*") not in ("*", self.scheme):
                    continue
                if entry.get("method", "*") not in ("*", self.command):
                    continue
                reply = entry if entry.get("sticky") else queue.pop(index)
                break
        if reply is None:
            self.send(404, {}, b"")
            return
        try:
            self.send(int(reply.get("status", 200)), reply.get("headers", {}), reply.get("body", "").encode())
        except (BrokenPipeError, ConnectionResetError):
            pass

    do_GET = do_POST = do_HEAD = do_PUT = do_OPTIONS = handle_any


class HttpsHandler(Handler):
    scheme = "https"


def main():
    pem, key = make_certificates()
    https = Server(("127.0.0.1", 0), HttpsHandler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(pem, key)
    https.socket = context.wrap_socket(https.socket, server_side=True)
    http = Server(("127.0.0.1", 0), Handler)
    for server in (https, http):
        threading.Thread(target=server.serve_forever, daemon=True).start()
    print("PORTS %d %d" % (https.server_address[1], http.server_address[1]), flush=True)
    sys.stdin.read()  # the test process closes stdin (or exits) to stop the server
    https.shutdown()
    http.shutdown()


if __name__ == "__main__":
    main()

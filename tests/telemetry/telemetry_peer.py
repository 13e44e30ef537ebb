#!/usr/bin/env python3
"""An HTTPS stand-in on 127.0.0.1 for the analytics service and the crash-collection service.

    telemetry_peer.py <state dir>

Makes a self-signed certificate for 127.0.0.1 with the openssl command ("<state dir>/cert.pem"),
writes "<state dir>/port" once it accepts connections, and appends one JSON line per request to
"<state dir>/requests.jsonl":
    analytics  POST /batch                  {"kind": "analytics", "hits": [[[name, value], ...], ...]}
               (each body line parsed with urllib.parse.parse_qsl)
    crashes    POST /<mode>/api/2/apps/<id>/crashes
               {"kind": "crash", "mode", "app", "headers", "parts": [{"name", "filename",
                "content_type", "payload"}], "xml": {element: text}, "xml_root"}
               (the body parsed with the email package, the XML with xml.etree)
The mode says how to answer a crash upload: a status ("201", "404", "500"), "drop" (the connection
is closed without a reply) or "stall" (no reply for 30 s). /batch answers 200, /batchfail 500.
"""
import email, email.policy, json, os, ssl, subprocess, sys, threading, time
import xml.etree.ElementTree as ET
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qsl

state_dir = sys.argv[1]
lock = threading.Lock()


def record(entry):
    with lock:
        with open(os.path.join(state_dir, "requests.jsonl"), "a") as f:
            f.write(json.dumps(entry) + "\n")


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def reply(self, status, body=b""):
        self.send_response(status)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Connection", "close")
        self.close_connection = True
        self.end_headers()
        self.wfile.write(body)

    def do_POST(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length)
        parts = [p for p in self.path.split("/") if p]
        if parts and parts[0] in ("batch", "batchfail"):
            hits = [parse_qsl(line, keep_blank_values=True, strict_parsing=True)
                    for line in body.decode().split("\n") if line]
            record({"kind": "analytics", "path": self.path, "hits": hits})
            return self.reply(200 if parts[0] == "batch" else 500)
        if len(parts) == 6 and parts[1:4] == ["api", "2", "apps"] and parts[5] == "crashes":
            mode = parts[0]
            raw = b"Content-Type: " + self.headers.get("Content-Type", "").encode() + b"\r\n\r\n" + body
            message = email.message_from_bytes(raw, policy=email.policy.HTTP)
            entry = {"kind": "crash", "mode": mode, "app": parts[4],
                     "headers": {k.lower(): v for k, v in self.headers.items()}, "parts": [],
                     "xml": {}, "xml_root": None}
            for part in message.iter_parts():
                payload = part.get_payload(decode=True) or b""
                entry["parts"].append({"name": part.get_param("name", header="content-disposition"),
                                       "filename": part.get_filename(),
                                       "content_type": part.get_content_type(),
                                       "payload": payload.decode("utf-8", "replace")})
                if part.get_param("name", header="content-disposition") == "xml":
                    root = ET.fromstring(payload)
                    entry["xml_root"] = root.tag
                    crash = root.find("crash")
                    entry["xml"] = {child.tag: (child.text or "") for child in crash}
            record(entry)
            if mode == "drop":
                self.close_connection = True
                self.connection.shutdown(2)
                return
            if mode == "stall":
                time.sleep(30)
                return
            return self.reply(int(mode), b'{"status": "ok"}')
        record({"kind": "other", "path": self.path})
        return self.reply(404)


def main():
    cert, key = os.path.join(state_dir, "cert.pem"), os.path.join(state_dir, "key.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                    "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost",
                    "-keyout", key, "-out", cert], check=True, capture_output=True)
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    with open(os.path.join(state_dir, "port.tmp"), "w") as f:
        f.write(str(server.server_address[1]))
    os.rename(os.path.join(state_dir, "port.tmp"), os.path.join(state_dir, "port"))
    # Ends with the test process: its standard input closes.
    threading.Thread(target=lambda: (sys.stdin.read(), os._exit(0)), daemon=True).start()
    server.serve_forever()


main()

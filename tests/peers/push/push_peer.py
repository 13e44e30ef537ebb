#!/usr/bin/env python3
"""An HTTPS stand-in on 127.0.0.1 for the push listener service and the EWS push endpoints.

    push_peer.py <state dir> <host name>...

Makes a self-signed certificate (openssl) for 127.0.0.1 and the host names given, so that clients
reach it by name through a connect-to map; writes "<state dir>/cert.pem" and then "<state dir>/port".
Every request is appended as one JSON line to "<state dir>/requests.jsonl":
    {"kind", "method", "host", "path", "segments", "query", "headers", "json" | "text", "ews"}
where "ews" holds what the SOAP body asked for, read with xml.etree (Subscribe: "folders", "events",
"status_frequency", "url"; GetFolder: "folders").

Listener service (JSON REST):
    GET    /app/?appId=&os=&version=           "tenant"        200 {"tenantId": "tenant-from-service"}
    PUT    /tenant/<t>/registration/?version=  "registration"  201 {"authToken", "statusTimeOut",
                                                                    "callbackURL", "tokenExpiry"}
    PUT    /tenant/<t>/update/?version=        "update"        202
    GET    /tenant/<t>/<token>/?version=       "status"        200
    DELETE /tenant/<t>/<token>/?version=       "delete"        204
EWS: POST /EWS/Exchange.asmx, "subscribe" or "getfolder". A Subscribe succeeds only when it asks
for the inbox, the events NewMailEvent and ModifiedEvent, the status frequency and the callback URL
of the registration reply; otherwise it gets an EWS error reply. GET / answers 200 (probes).

Faults: "<state dir>/plan.json" maps a kind, or "<kind>@<host>", to how to answer:
    {"status": 401}                       that status with the default body
    {"status": 201, "body": "<text>"}     that status with this body as it stands ("" for none)
    {"json": {...}}                       the default status with this JSON body
    {"drop": true}                        the connection is closed without a reply
    {"partial": true}                     a reply whose body ends before its Content-Length
    {"ews_error": true}                   an EWS reply with ResponseClass "Error"
    {"delay": 3}                          the answer (any of the above) after that many seconds
    {"gzip_bomb": 1024}                   the default status with a gzip body of that many MiB of
                                          zeros, made as it is sent, chunked (a hostile server)
    {"trickle": 0.2}                      the default status with a chunked body of one byte per that
                                          many seconds, forever (a hostile server)
The plan is read again for every request. The process ends when its standard input closes.
"""
import json, os, ssl, subprocess, sys, threading, time
import xml.etree.ElementTree as ET
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import urlsplit, parse_qsl, unquote

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from hostile_bodies import endless_trickle, gzip_zeros, write_chunked  # noqa: E402

state_dir = sys.argv[1]
host_names = sys.argv[2:]
lock = threading.Lock()

NS = {"s": "http://schemas.xmlsoap.org/soap/envelope/",
      "m": "http://schemas.microsoft.com/exchange/services/2006/messages",
      "t": "http://schemas.microsoft.com/exchange/services/2006/types"}

REGISTRATION = {"authToken": "listener-token-7f3a$secret-part$9c1e", "statusTimeOut": 30,
                "callbackURL": "https://listener.push.test/callback/7f3a", "tokenExpiry": 1893456000000}
INBOX_ID = "AAMkAD-inbox-ews-id"
UNREAD = 7

SUBSCRIBE_OK = """<?xml version="1.0" encoding="utf-8"?>
<s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/envelope/"><s:Body>
<m:SubscribeResponse xmlns:m="http://schemas.microsoft.com/exchange/services/2006/messages" xmlns:t="http://schemas.microsoft.com/exchange/services/2006/types">
<m:ResponseMessages><m:SubscribeResponseMessage ResponseClass="Success"><m:ResponseCode>NoError</m:ResponseCode>
<m:SubscriptionId>{sid}</m:SubscriptionId><m:Watermark>AQAAAF3gHHQ=</m:Watermark>
</m:SubscribeResponseMessage></m:ResponseMessages></m:SubscribeResponse></s:Body></s:Envelope>"""

EWS_ERROR = """<?xml version="1.0" encoding="utf-8"?>
<s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/envelope/"><s:Body>
<m:{op}Response xmlns:m="http://schemas.microsoft.com/exchange/services/2006/messages" xmlns:t="http://schemas.microsoft.com/exchange/services/2006/types">
<m:ResponseMessages><m:{op}ResponseMessage ResponseClass="Error"><m:MessageText>{text}</m:MessageText>
<m:ResponseCode>{code}</m:ResponseCode></m:{op}ResponseMessage></m:ResponseMessages></m:{op}Response></s:Body></s:Envelope>"""

GETFOLDER_OK = """<?xml version="1.0" encoding="utf-8"?>
<s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/envelope/"><s:Body>
<m:GetFolderResponse xmlns:m="http://schemas.microsoft.com/exchange/services/2006/messages" xmlns:t="http://schemas.microsoft.com/exchange/services/2006/types">
<m:ResponseMessages><m:GetFolderResponseMessage ResponseClass="Success"><m:ResponseCode>NoError</m:ResponseCode>
<m:Folders><t:Folder><t:FolderId Id="{fid}" ChangeKey="AQAAABYA"/><t:DisplayName>Inbox</t:DisplayName>
<t:TotalCount>12</t:TotalCount><t:ChildFolderCount>0</t:ChildFolderCount>{unread}</t:Folder></m:Folders>
</m:GetFolderResponseMessage></m:ResponseMessages></m:GetFolderResponse></s:Body></s:Envelope>"""


def record(entry):
    with lock:
        with open(os.path.join(state_dir, "requests.jsonl"), "a") as f:
            f.write(json.dumps(entry) + "\n")


def plan_for(kind, host):
    try:
        with open(os.path.join(state_dir, "plan.json")) as f:
            plan = json.load(f)
    except (OSError, ValueError):
        return {}
    return plan.get(kind + "@" + host, plan.get(kind, {}))


def read_ews(body):
    """What a SOAP request asks for."""
    root = ET.fromstring(body)
    out = {}
    subscribe = root.find(".//m:Subscribe/m:PushSubscriptionRequest", NS)
    if subscribe is not None:
        out["op"] = "subscribe"
        out["folders"] = [e.get("Id") for e in subscribe.findall("t:FolderIds/t:DistinguishedFolderId", NS)]
        out["events"] = [e.text for e in subscribe.findall("t:EventTypes/t:EventType", NS)]
        out["status_frequency"] = subscribe.findtext("t:StatusFrequency", namespaces=NS)
        out["url"] = subscribe.findtext("t:URL", namespaces=NS)
        return out
    getfolder = root.find(".//m:GetFolder", NS)
    if getfolder is not None:
        out["op"] = "getfolder"
        out["folders"] = [e.get("Id") for e in getfolder.findall(".//t:DistinguishedFolderId", NS)]
        return out
    out["op"] = "other"
    return out


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send(self, status, body, content_type):
        data = body.encode() if isinstance(body, str) else body
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(data)))
        self.send_header("Connection", "close")
        self.close_connection = True
        self.end_headers()
        self.wfile.write(data)

    def answer(self, kind, host, status, body, content_type="application/json"):
        plan = plan_for(kind, host)
        if plan.get("delay"):
            time.sleep(float(plan["delay"]))
        if plan.get("drop"):
            self.close_connection = True
            self.connection.shutdown(2)
            return
        if plan.get("partial"):
            data = body.encode() if isinstance(body, str) else body
            self.send_response(plan.get("status", status))
            self.send_header("Content-Type", content_type)
            self.send_header("Content-Length", str(len(data) + 50))
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.write(data[: max(1, len(data) // 2)])
            self.close_connection = True
            self.connection.shutdown(2)
            return
        if plan.get("gzip_bomb") or plan.get("trickle"):
            self.send_response(plan.get("status", status))
            self.send_header("Content-Type", content_type)
            self.send_header("Transfer-Encoding", "chunked")
            if plan.get("gzip_bomb"):
                self.send_header("Content-Encoding", "gzip")
            self.send_header("Connection", "close")
            self.close_connection = True
            self.end_headers()
            pieces = (gzip_zeros(int(plan["gzip_bomb"]) << 20) if plan.get("gzip_bomb")
                      else endless_trickle(float(plan["trickle"])))
            write_chunked(self.wfile, pieces)
            return
        if "json" in plan:
            body = json.dumps(plan["json"])
        if "body" in plan:
            body = plan["body"]
        self.send(plan.get("status", status), body, content_type)

    def handle_any(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        split = urlsplit(self.path)
        segments = [unquote(s) for s in split.path.split("/") if s]
        raw_segments = [s for s in split.path.split("/") if s]
        host = (self.headers.get("Host") or "").split(":")[0]
        entry = {"method": self.command, "host": host, "path": split.path, "segments": segments,
                 "raw_segments": raw_segments, "query": dict(parse_qsl(split.query, keep_blank_values=True)),
                 "headers": {k.lower(): v for k, v in self.headers.items()}}
        text = body.decode("utf-8", "replace")
        if body:
            try:
                entry["json"] = json.loads(text)
            except ValueError:
                entry["text"] = text
        kind = "other"
        if split.path == "/EWS/Exchange.asmx" and self.command == "POST":
            ews = read_ews(body)
            entry["ews"] = ews
            kind = ews["op"]
        elif segments[:1] == ["app"] and self.command == "GET":
            kind = "tenant"
        elif segments[:1] == ["tenant"] and len(segments) == 3:
            if self.command == "PUT" and segments[2] == "registration":
                kind = "registration"
            elif self.command == "PUT" and segments[2] == "update":
                kind = "update"
            elif self.command == "GET":
                kind = "status"
            elif self.command == "DELETE":
                kind = "delete"
        elif split.path == "/" and self.command in ("GET", "HEAD"):
            kind = "probe"
        entry["kind"] = kind
        record(entry)

        if kind == "tenant":
            return self.answer(kind, host, 200, json.dumps({"tenantId": "tenant-from-service"}))
        if kind == "registration":
            return self.answer(kind, host, 201, json.dumps(REGISTRATION))
        if kind == "update":
            return self.answer(kind, host, 202, "")
        if kind == "status":
            return self.answer(kind, host, 200, "")
        if kind == "delete":
            return self.answer(kind, host, 204, "")
        if kind == "subscribe":
            ews = entry["ews"]
            plan = plan_for(kind, host)
            expected = plan.get("expect", {})
            good = (ews["folders"] == ["inbox"] and ews["events"] == ["NewMailEvent", "ModifiedEvent"]
                    and ews["status_frequency"] == str(expected.get("status_frequency", REGISTRATION["statusTimeOut"]))
                    and ews["url"] == expected.get("url", REGISTRATION["callbackURL"]))
            if good and not plan.get("ews_error"):
                return self.answer(kind, host, 200, SUBSCRIBE_OK.format(sid="subscription-" + host), "text/xml")
            return self.answer(kind, host, 200, EWS_ERROR.format(op="Subscribe", code="ErrorInvalidPushSubscriptionUrl",
                                                                 text="The push subscription was not accepted."),
                               "text/xml")
        if kind == "getfolder":
            plan = plan_for(kind, host)
            if plan.get("ews_error"):
                return self.answer(kind, host, 200, EWS_ERROR.format(op="GetFolder", code="ErrorFolderNotFound",
                                                                     text="The folder was not found."), "text/xml")
            unread = "" if plan.get("no_unread") else "<t:UnreadCount>%d</t:UnreadCount>" % UNREAD
            return self.answer(kind, host, 200, GETFOLDER_OK.format(fid=INBOX_ID, unread=unread), "text/xml")
        if kind == "probe":
            return self.send(200, "ok", "text/plain")
        return self.send(404, "", "text/plain")

    do_GET = do_PUT = do_POST = do_DELETE = do_HEAD = handle_any


def main():
    cert, key = os.path.join(state_dir, "cert.pem"), os.path.join(state_dir, "key.pem")
    san = ",".join(["IP:127.0.0.1"] + ["DNS:" + h for h in host_names])
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                    "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=" + san,
                    "-keyout", key, "-out", cert], check=True, capture_output=True)
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    with open(os.path.join(state_dir, "port.tmp"), "w") as f:
        f.write(str(server.server_address[1]))
    os.rename(os.path.join(state_dir, "port.tmp"), os.path.join(state_dir, "port"))
    threading.Thread(target=lambda: (sys.stdin.read(), os._exit(0)), daemon=True).start()
    server.serve_forever()


main()

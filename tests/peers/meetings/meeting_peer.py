#!/usr/bin/env python3
"""An HTTPS stand-in on 127.0.0.1 for the online-meeting service (its REST interface and OAuth pages).

    meeting_peer.py <state dir> <host name>...

The vendor's service cannot be reached from the test machines; this plays it from what the client
sends and the replies its wire format describes. Makes a self-signed certificate (openssl) for
127.0.0.1 and the host names given, so that clients reach it by name through a connect-to map;
writes "<state dir>/cert.pem" and then "<state dir>/port". Every request is appended as one JSON line
to "<state dir>/requests.jsonl":
    {"kind", "method", "host", "path", "raw_path", "query", "headers", "json" | "text" | "form"}

REST (every /P2N/rest request needs "Authorization: OAuth oauth_token=<token>" with a token this
stand-in issued or the seeded "stand-in-token-0"; otherwise 403 {"int_err_code": "InvalidToken"}, a
status that asks the HTTP layer for no credentials, so the client reads the error from the body):
    POST   /P2N/rest/meetings                 "create"   201 one meeting (the body is kept)
    GET    /P2N/rest/meetings?scheduled=true  "list"     200 the kept meetings, seeded ones first
    GET    /P2N/rest/meetings/<id>            "get"      200 the meeting, 404 {"err": "NoSuchMeeting"}
    PUT    /P2N/rest/meetings/<id>            "update"   204, 404 {"err": "NoSuchMeeting"}
    DELETE /P2N/rest/meetings/<id>            "delete"   204, 404 {"err": "NoSuchMeeting"}
    GET    /P2N/rest/v2/meetings/<id>         "dialin"   200 {"meetingId", "audio": {"phoneNumbers"}}
    GET    /rest/2/meetings/<id>              "dialin_global"   the same without a token
    GET    /api/profiles/<id>                 "profile"  200 {"profileId", "meetingId", ...},
                                                         404 {"error": "Profile not found."}
OAuth (authorisation-code flow with state and PKCE, RFC 7636, S256 only):
    GET  /oauth/authorize?client_id&redirect_uri&state&code_challenge&code_challenge_method
                                              "authorize"  200 a sign-in form without any script
    POST /oauth/authorize (the form)          "signin"     302 to redirect_uri?code=&state=, or the
                                                           form again for a wrong password
    GET  /oauth/access_token?grant_type=authorization_code&code&client_id&redirect_uri&code_verifier
                                              "token"      200 {"access_token", ...} once per code;
                                                           400 {"error": "invalid_grant"} otherwise
The sign-in form accepts the user "organizer@meetings.test" with the password "correct horse".

Faults: "<state dir>/plan.json" maps a kind to how to answer (read again for every request); an
update or delete answered by a plan changes no meeting:
    {"status": 500}                  that status with the default body
    {"status": 200, "body": "<text>"}  that status with this body as it stands ("" for none)
    {"json": {...}}                  the default status with this JSON body
    {"drop": true}                   the connection is closed without a reply
    {"delay": 3}                     the answer after that many seconds
    {"oversized": 2}                 an XML body of about that many MiB, chunked (no length to
                                     refuse it by), made as it is sent
    {"trickle": 0.2}                 a chunked body of one byte per that many seconds, never ending
    {"gzip_zeros": 1024}             that many MiB of zeros gzip-compressed as they are sent, chunked
                                     ("Content-Encoding: gzip")
The process ends when its standard input closes.
"""
import base64, hashlib, html, json, os, secrets, ssl, subprocess, sys, threading, time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import urlsplit, parse_qsl, unquote, urlencode

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
import hostile_bodies  # noqa: E402

state_dir = sys.argv[1]
host_names = sys.argv[2:]
lock = threading.Lock()

USER, PASSWORD = "organizer@meetings.test", "correct horse"
tokens = {"stand-in-token-0"}
codes = {}  # code -> {"client_id", "redirect_uri", "challenge"}
meetings = {}  # id -> meeting object
next_id = [200000001]

PHONE_NUMBERS = [
    {"country": "US", "displayNumber": "+1 (571) 317-3122", "e164Number": "+15713173122", "tollFree": False},
    {"country": "GB", "displayNumber": "+44 20 3713 5011", "e164Number": "", "tollFree": False},
    {"country": "DE", "displayNumber": "+49 692 5736 7317", "e164Number": "+4969257367317", "tollFree": 0},
]
PROFILES = {"alice": "123456789"}


def seed():
    for mid, subject, kind, end in (("100000001", "Seeded weekly sync", "Recurring", None),
                                    ("100000002", "Seeded past review", "Scheduled", "2016-05-10T15:30:00.+0000"),
                                    ("100000003", "Seeded planning", "scheduled", "2099-01-01T10:00:00.+0000")):
        meetings[mid] = {"meetingid": mid, "uniqueMeetingId": "9" + mid, "subject": subject, "meetingType": kind,
                         "status": "INACTIVE", "passwordRequired": "false", "maxParticipants": 26,
                         "startTime": "2016-05-10T14:30:00.+0000", "conferenceCallInfo": "Hybrid",
                         "createTime": "2016-05-01T09:00:00.+0000"}
        if end:
            meetings[mid]["endTime"] = end


def record(entry):
    with lock:
        with open(os.path.join(state_dir, "requests.jsonl"), "a") as f:
            f.write(json.dumps(entry) + "\n")


def plan_for(kind):
    try:
        with open(os.path.join(state_dir, "plan.json")) as f:
            return json.load(f).get(kind, {})
    except (OSError, ValueError):
        return {}


def reply_time(text):
    """A request date ("yyyy-MM-ddTHH:mm:ss") in the reply format."""
    return text + ".+0000" if text else None


SIGNIN_PAGE = """<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Sign in</title></head>
<body><h1>Sign in to your meetings</h1>{message}
<form method="post" action="/oauth/authorize">
<input type="hidden" name="client_id" value="{client_id}">
<input type="hidden" name="redirect_uri" value="{redirect_uri}">
<input type="hidden" name="state" value="{state}">
<input type="hidden" name="code_challenge" value="{challenge}">
<p><label>E-mail <input id="email" name="email" type="text" autofocus></label></p>
<p><label>Password <input id="password" name="password" type="password"></label></p>
<p><button id="signin" type="submit">Sign in</button></p>
</form>
<p><a id="other" href="/oauth/other?code=not-for-you">Other page</a></p>
</body></html>"""


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send(self, status, body, content_type="application/json", extra=()):
        data = body.encode() if isinstance(body, str) else body
        self.send_response(status)
        if data or status not in (204, 304):
            self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(data)))
        for name, value in extra:
            self.send_header(name, value)
        self.send_header("Connection", "close")
        self.close_connection = True
        self.end_headers()
        self.wfile.write(data)

    def answer(self, kind, status, body, content_type="application/json", extra=()):
        plan = plan_for(kind)
        if plan.get("delay"):
            time.sleep(float(plan["delay"]))
        if plan.get("drop"):
            self.close_connection = True
            self.connection.shutdown(2)
            return
        pieces = None
        if plan.get("oversized"):
            pieces, content_type = hostile_bodies.oversized_xml(int(plan["oversized"])), "text/xml"
        elif plan.get("trickle"):
            pieces = hostile_bodies.endless_trickle(float(plan["trickle"]))
        elif plan.get("gzip_zeros"):
            pieces = hostile_bodies.gzip_zeros(int(plan["gzip_zeros"]) << 20)
            extra = tuple(extra) + (("Content-Encoding", "gzip"),)
        if pieces is not None:
            self.send_response(plan.get("status", status))
            self.send_header("Content-Type", content_type)
            for name, value in extra:
                self.send_header(name, value)
            self.send_header("Transfer-Encoding", "chunked")
            self.send_header("Connection", "close")
            self.close_connection = True
            self.end_headers()
            hostile_bodies.write_chunked(self.wfile, pieces)
            return
        if "json" in plan:
            body = json.dumps(plan["json"])
        if "body" in plan:
            body = plan["body"]
        self.send(plan.get("status", status), body, content_type, extra)

    def authorised(self):
        value = self.headers.get("Authorization") or ""
        prefix = "OAuth oauth_token="
        return value.startswith(prefix) and value[len(prefix):] in tokens

    def handle_any(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        split = urlsplit(self.path)
        segments = [unquote(s) for s in split.path.split("/") if s]
        host = (self.headers.get("Host") or "").split(":")[0]
        query = dict(parse_qsl(split.query, keep_blank_values=True))
        entry = {"method": self.command, "host": host, "path": unquote(split.path), "raw_path": split.path,
                 "raw_query": split.query, "query": query,
                 "headers": {k.lower(): v for k, v in self.headers.items()}}
        text = body.decode("utf-8", "replace")
        form = {}
        if body:
            if (self.headers.get("Content-Type") or "").startswith("application/x-www-form-urlencoded"):
                form = dict(parse_qsl(text, keep_blank_values=True))
                entry["form"] = {k: ("***" if k == "password" else v) for k, v in form.items()}
            else:
                try:
                    entry["json"] = json.loads(text)
                except ValueError:
                    entry["text"] = text
        kind, mid = "other", None
        if segments[:3] == ["P2N", "rest", "meetings"] and len(segments) <= 4:
            mid = segments[3] if len(segments) == 4 else None
            kind = {("POST", False): "create", ("GET", False): "list", ("GET", True): "get",
                    ("PUT", True): "update", ("DELETE", True): "delete"}.get((self.command, mid is not None), "other")
        elif segments[:4] == ["P2N", "rest", "v2", "meetings"] and len(segments) == 5 and self.command == "GET":
            kind, mid = "dialin", segments[4]
        elif segments[:3] == ["rest", "2", "meetings"] and len(segments) == 4 and self.command == "GET":
            kind, mid = "dialin_global", segments[3]
        elif segments[:2] == ["api", "profiles"] and self.command == "GET":
            kind, mid = "profile", (segments[2] if len(segments) == 3 else "")
        elif split.path == "/oauth/authorize":
            kind = "authorize" if self.command == "GET" else "signin"
        elif split.path == "/oauth/access_token":
            kind = "token"
        elif split.path == "/oauth/other":
            kind = "other_page"
        entry["kind"] = kind
        record(entry)

        if kind in ("create", "list", "get", "update", "delete", "dialin") and not self.authorised():
            return self.answer(kind, 403, json.dumps({"int_err_code": "InvalidToken"}))
        if kind == "create":
            with lock:
                new_id = str(next_id[0])
                next_id[0] += 1
            sent = entry.get("json") or {}
            meeting = {"meetingid": new_id, "uniqueMeetingId": "9" + new_id, "subject": sent.get("subject", ""),
                       "meetingType": sent.get("meetingtype", ""), "status": "INACTIVE",
                       "passwordRequired": sent.get("passwordrequired", "false"), "maxParticipants": 26,
                       "startTime": reply_time(sent.get("starttime")), "endTime": reply_time(sent.get("endtime")),
                       "conferenceCallInfo": sent.get("conferencecallinfo", ""),
                       "createTime": time.strftime("%Y-%m-%dT%H:%M:%S.+0000", time.gmtime())}
            meetings[new_id] = meeting
            created = {"joinURL": "https://meet.meetings.test/join/" + new_id, "maxParticipants": 26,
                       "uniqueMeetingId": meeting["uniqueMeetingId"], "conferenceCallInfo": meeting["conferenceCallInfo"],
                       "meetingid": new_id}
            return self.answer(kind, 201, json.dumps([created]))
        if kind == "list":
            return self.answer(kind, 200, json.dumps(list(meetings.values())))
        if kind in ("get", "update", "delete"):
            meeting = meetings.get(mid)
            if meeting is None:
                return self.answer(kind, 404, json.dumps({"err": "NoSuchMeeting"}))
            if kind == "get":
                shown = dict(meeting)
                shown["meetingId"] = int(mid)
                shown["uniqueMeetingId"] = int(meeting["uniqueMeetingId"])
                return self.answer(kind, 200, json.dumps(shown))
            if plan_for(kind):
                return self.answer(kind, 204, "")  # a planned fault changes nothing
            if kind == "update":
                sent = entry.get("json") or {}
                meeting.update({"subject": sent.get("subject", meeting["subject"]),
                                "startTime": reply_time(sent.get("starttime")),
                                "endTime": reply_time(sent.get("endtime"))})
                return self.answer(kind, 204, "")
            del meetings[mid]
            return self.answer(kind, 204, "")
        if kind in ("dialin", "dialin_global"):
            return self.answer(kind, 200, json.dumps({"meetingId": mid, "audio": {"phoneNumbers": PHONE_NUMBERS}}))
        if kind == "profile":
            if mid in PROFILES:
                return self.answer(kind, 200, json.dumps({"_id": "p-" + mid, "profileId": mid, "name": "Alice",
                                                          "profileIdLowerCase": mid.lower(), "isSsoEnabled": False,
                                                          "html5": True, "meetingId": PROFILES[mid],
                                                          "profileUrl": "https://room.meetings.test/" + mid}))
            return self.answer(kind, 404, json.dumps({"error": "Profile not found."}))
        if kind == "authorize":
            page = SIGNIN_PAGE.format(message="", client_id=html.escape(query.get("client_id", "")),
                                      redirect_uri=html.escape(query.get("redirect_uri", "")),
                                      state=html.escape(query.get("state", "")),
                                      challenge=html.escape(query.get("code_challenge", "")))
            return self.answer(kind, 200, page, "text/html; charset=utf-8")
        if kind == "signin":
            if form.get("email") != USER or form.get("password") != PASSWORD:
                page = SIGNIN_PAGE.format(message='<p id="wrong">Wrong e-mail or password.</p>',
                                          client_id=html.escape(form.get("client_id", "")),
                                          redirect_uri=html.escape(form.get("redirect_uri", "")),
                                          state=html.escape(form.get("state", "")),
                                          challenge=html.escape(form.get("code_challenge", "")))
                return self.answer(kind, 200, page, "text/html; charset=utf-8")
            code = secrets.token_urlsafe(16)
            codes[code] = {"client_id": form.get("client_id"), "redirect_uri": form.get("redirect_uri"),
                           "challenge": form.get("code_challenge")}
            target = form.get("redirect_uri", "") + "?" + urlencode({"code": code, "state": form.get("state", "")})
            return self.answer(kind, 302, "", "text/plain", [("Location", target)])
        if kind == "token":
            grant = codes.pop(query.get("code", ""), None)
            verifier = query.get("code_verifier", "")
            challenge = base64.urlsafe_b64encode(hashlib.sha256(verifier.encode()).digest()).rstrip(b"=").decode()
            if (grant is None or query.get("grant_type") != "authorization_code"
                    or grant["client_id"] != query.get("client_id") or grant["redirect_uri"] != query.get("redirect_uri")
                    or grant["challenge"] != challenge):
                return self.answer(kind, 400, json.dumps({"error": "invalid_grant"}))
            token = "issued-" + secrets.token_urlsafe(12)
            tokens.add(token)
            return self.answer(kind, 200, json.dumps({"access_token": token, "expires_in": 31536000,
                                                      "refresh_token": "refresh-" + token, "organizer_key": "42",
                                                      "account_key": "7", "account_type": "business",
                                                      "email": USER, "firstName": "Olga", "lastName": "Organizer"}))
        if kind == "other_page":
            return self.send(200, "<html><body><p>Another page.</p></body></html>", "text/html")
        return self.send(404, "", "text/plain")

    do_GET = do_PUT = do_POST = do_DELETE = handle_any


def main():
    seed()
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

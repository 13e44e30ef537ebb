#!/usr/bin/env python3
"""Loopback peers for the HTTP request tests.

    peers.py certs <dir>            test certificates (CA, server, expired, not yet valid, wrong host,
                                    self-signed, client + PKCS #12 "client.p12" with passphrase "secret")
    peers.py http <dir>             the scripted HTTP/1.1 server below
    peers.py nginx <dir>            nginx: keep-alive, gzip, chunked, TLS (valid and expired certificates)
    peers.py squid <dir> [name scheme]  squid with proxy authentication (proxyuser / proxypass):
                                    scheme basic (default), digest, or ntlm (any NTLM user is
                                    accepted, squid's fake NTLM helper)
    peers.py socks <dir>            microsocks (SOCKS 5, no authentication), whose outgoing
                                    connections come from 127.0.0.2
    peers.py tls <dir> <name> args  openssl s_server with extra arguments
    peers.py private-up <anchor>    makes a peers' folder (see below) and writes its path to
                                    "<anchor>/state"
    peers.py shared-up <anchor>     the same for peers shared by the test processes of one run (stops
                                    and removes what an earlier run left, makes the certificates)
    peers.py shared-down <anchor>   stops the peers of the folder named in "<anchor>/state" and
                                    removes that folder

Each peer writes "<dir>/<name>.pid" and, once it accepts connections, "<dir>/<name>.port" (nginx:
"http https expired"), and runs in the foreground until it is killed. In a shared folder (one with a
"shared" file) a peer also stops by itself when that file goes or changes, and after two hours;
elsewhere when the process that started it is gone.

Started by root, nginx's workers run as www-data and squid as proxy (squid refuses to run as root):
they must reach the document root and the password files. The tests' own folders may lie where no
other user can enter (a clone in root's home, mode 0700), so the peers never run in them: "up" makes
their folder in the system's temporary folder, mode 0711 (entered by anyone, listed by its owner
only), with the files the workers read 0644 and the private keys 0600 (only programs run by the
folder's owner read them: nginx's master process, openssl). The anchor, in the tests' folders, only
names it.
"""
import base64, datetime, gzip, hashlib, hmac, json, os, shutil, socket, stat, struct, subprocess, sys, tempfile, threading, time, zlib
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import urlparse, parse_qs


SHARED_DIR = [""]


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def run_child(args, **kwargs):
    """Starts a peer process that dies with this one and is stopped when this one is."""
    import ctypes, signal
    libc = ctypes.CDLL(None, use_errno=True)

    def die_with_parent():
        libc.prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG
    proc = subprocess.Popen(args, preexec_fn=die_with_parent, **kwargs)

    def stop(*_):
        proc.terminate()
        try:
            proc.wait(2)
        except subprocess.TimeoutExpired:
            proc.kill()
        sys.exit(0)
    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    watch_run(SHARED_DIR[0], lambda: os.kill(os.getpid(), signal.SIGTERM))
    return proc


SHARED_LIFETIME = 2 * 3600


def watch_run(directory, on_stop):
    """Calls on_stop once the peer is no longer wanted: in a shared folder once the run that started
    it is over, elsewhere once the process that started it is gone (a test or benchmark killed
    before it could stop its peer: the peer is handed to another parent and would serve on)."""
    marker = os.path.join(directory, "shared")
    try:
        with open(marker) as f:
            token = f.read()
    except OSError:
        parent = os.getppid()

        def orphaned():
            while os.getppid() == parent:
                time.sleep(0.5)
            on_stop()
        threading.Thread(target=orphaned, daemon=True).start()
        return
    started = time.time()

    def loop():
        while time.time() - started < SHARED_LIFETIME:
            time.sleep(0.5)
            try:
                with open(marker) as f:
                    if f.read() != token:
                        break
            except OSError:
                break
        on_stop()
    threading.Thread(target=loop, daemon=True).start()


def write_pid(directory, name):
    with open(os.path.join(directory, name + ".pid"), "w") as f:
        f.write(str(os.getpid()))


def enterable_by_others(path):
    """Whether users other than the owner can reach files below `path` (each folder on the way has o+x)."""
    path = os.path.realpath(path)
    while True:
        if not os.stat(path).st_mode & stat.S_IXOTH:
            return False
        parent = os.path.dirname(path)
        if parent == path:
            return True
        path = parent


FOLDER_PREFIX = "vesquor-http-peers-"


def peers_up(anchor):
    """Makes a new peers' folder that the workers' users can enter, named in "<anchor>/state"."""
    parent = tempfile.gettempdir()
    if not enterable_by_others(parent):  # TMPDIR in a private folder
        parent = "/tmp"
    directory = tempfile.mkdtemp(prefix=FOLDER_PREFIX, dir=parent)
    os.chmod(directory, 0o711)
    os.makedirs(anchor, exist_ok=True)
    tmp = os.path.join(anchor, "state.tmp")
    with open(tmp, "w") as f:
        f.write(directory)
    os.rename(tmp, os.path.join(anchor, "state"))
    return directory


def anchored_folder(anchor):
    try:
        with open(os.path.join(anchor, "state")) as f:
            return f.read().strip()
    except OSError:
        return ""


def shared_up(anchor):
    shared_down(anchor)
    directory = peers_up(anchor)
    with open(os.path.join(directory, "shared"), "w") as f:
        f.write("%d-%f" % (os.getpid(), time.time()))
    make_certs(directory)


def shared_down(anchor):
    directory = anchored_folder(anchor)
    # Only a folder "up" made: the anchor's file names what is removed.
    if os.path.basename(directory).startswith(FOLDER_PREFIX) and os.path.isdir(directory):
        stop_peers(directory)
        shutil.rmtree(directory, ignore_errors=True)
    try:
        os.remove(os.path.join(anchor, "state"))
    except FileNotFoundError:
        pass


def stop_peers(directory):
    marker = os.path.join(directory, "shared")
    if os.path.exists(marker):
        os.remove(marker)
    pids = []
    for entry in os.listdir(directory):
        path = os.path.join(directory, entry)
        if entry.endswith(".pid"):
            try:
                with open(path) as f:
                    pids.append(int(f.read().strip()))
            except (OSError, ValueError):
                pass
        if entry.endswith(".pid") or entry.endswith(".port"):
            # A server may remove its own file meanwhile (nginx does as it ends).
            try:
                os.remove(path)
            except FileNotFoundError:
                pass
    import signal
    for pid in pids:
        try:
            os.kill(pid, signal.SIGTERM)
        except OSError:
            pass
    end = time.time() + 10
    for pid in pids:
        while time.time() < end and running(pid):
            time.sleep(0.05)


def running(pid):
    """Whether `pid` runs: not a zombie, which its parent (a test process) has not reaped yet."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rpartition(")")[2].split()[0] != "Z"
    except (OSError, IndexError):
        return False


def write_port(directory, kind, text):
    tmp = os.path.join(directory, kind + ".port.tmp")
    with open(tmp, "w") as f:
        f.write(str(text))
    os.rename(tmp, os.path.join(directory, kind + ".port"))


def wait_listening(port, timeout=20):
    end = time.time() + timeout
    while time.time() < end:
        try:
            socket.create_connection(("127.0.0.1", port), 0.2).close()
            return True
        except OSError:
            time.sleep(0.05)
    return False


# Certificates ------------------------------------------------------------------------------------

def make_certs(directory):
    from cryptography import x509
    from cryptography.hazmat.primitives import hashes, serialization
    from cryptography.hazmat.primitives.asymmetric import ec
    from cryptography.hazmat.primitives.serialization import pkcs12
    from cryptography.x509.oid import NameOID
    import ipaddress
    if os.path.exists(os.path.join(directory, "done")):
        return
    now = datetime.datetime.utcnow()
    day = datetime.timedelta(days=1)

    def key():
        return ec.generate_private_key(ec.SECP256R1())

    def name(cn):
        return x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, cn)])

    def cert(subject_key, cn, issuer_key, issuer_name, start, end, ca=False, hosts=None, client=False):
        b = (x509.CertificateBuilder().subject_name(name(cn)).issuer_name(issuer_name)
             .public_key(subject_key.public_key()).serial_number(x509.random_serial_number())
             .not_valid_before(start).not_valid_after(end)
             .add_extension(x509.BasicConstraints(ca=ca, path_length=None), critical=True))
        if hosts:
            b = b.add_extension(x509.SubjectAlternativeName(hosts), critical=False)
        if client:
            b = b.add_extension(x509.ExtendedKeyUsage([x509.oid.ExtendedKeyUsageOID.CLIENT_AUTH]), critical=False)
        return b.sign(issuer_key, hashes.SHA256())

    def private(fname):  # read by the folder's owner only
        return os.fdopen(os.open(os.path.join(directory, fname), os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600), "wb")

    def save(fname, c, k=None):
        with open(os.path.join(directory, fname + ".crt"), "wb") as f:
            f.write(c.public_bytes(serialization.Encoding.PEM))
        if k is not None:
            with private(fname + ".key") as f:
                f.write(k.private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8,
                                        serialization.NoEncryption()))

    ca_key = key()
    ca = cert(ca_key, "Vesquor Test CA", ca_key, name("Vesquor Test CA"), now - day, now + 365 * day, ca=True)
    save("ca", ca, ca_key)
    local = [x509.DNSName("localhost"), x509.IPAddress(ipaddress.ip_address("127.0.0.1"))]
    for fname, start, end, hosts in [("server", now - day, now + 30 * day, local),
                                     ("expired", now - 30 * day, now - day, local),
                                     ("notyet", now + day, now + 30 * day, local),
                                     ("wronghost", now - day, now + 30 * day, [x509.DNSName("elsewhere.invalid")])]:
        k = key()
        save(fname, cert(k, "localhost", ca_key, ca.subject, start, end, hosts=hosts), k)
    sk = key()
    save("selfsigned", cert(sk, "localhost", sk, name("localhost"), now - day, now + 30 * day, hosts=local), sk)
    ck = key()
    client = cert(ck, "Vesquor Test Client", ca_key, ca.subject, now - day, now + 30 * day, client=True)
    save("client", client, ck)
    with private("client.p12") as f:
        f.write(pkcs12.serialize_key_and_certificates(
            b"client", ck, client, [ca], serialization.BestAvailableEncryption(b"secret")))
    open(os.path.join(directory, "done"), "w").close()


# The scripted HTTP server ---------------------------------------------------------------------------

def md4(data):
    """MD4 (RFC 1320): Debian's OpenSSL 3 keeps it in the legacy provider only."""
    def f(x, y, z): return (x & y) | (~x & z)
    def g(x, y, z): return (x & y) | (x & z) | (y & z)
    def h(x, y, z): return x ^ y ^ z
    def rol(v, s): v &= 0xffffffff; return ((v << s) | (v >> (32 - s))) & 0xffffffff
    msg = bytearray(data)
    length = (8 * len(data)) & 0xffffffffffffffff
    msg.append(0x80)
    while len(msg) % 64 != 56:
        msg.append(0)
    msg += struct.pack("<Q", length)
    a, b, c, d = 0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476
    for off in range(0, len(msg), 64):
        X = list(struct.unpack("<16I", msg[off:off + 64]))
        aa, bb, cc, dd = a, b, c, d
        for i in range(16):
            k = i
            s = [3, 7, 11, 19][i % 4]
            if i % 4 == 0: a = rol(a + f(b, c, d) + X[k], s)
            elif i % 4 == 1: d = rol(d + f(a, b, c) + X[k], s)
            elif i % 4 == 2: c = rol(c + f(d, a, b) + X[k], s)
            else: b = rol(b + f(c, d, a) + X[k], s)
        for i in range(16):
            k = (i % 4) * 4 + i // 4
            s = [3, 5, 9, 13][i % 4]
            if i % 4 == 0: a = rol(a + g(b, c, d) + X[k] + 0x5a827999, s)
            elif i % 4 == 1: d = rol(d + g(a, b, c) + X[k] + 0x5a827999, s)
            elif i % 4 == 2: c = rol(c + g(d, a, b) + X[k] + 0x5a827999, s)
            else: b = rol(b + g(c, d, a) + X[k] + 0x5a827999, s)
        order = [0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15]
        for i in range(16):
            k = order[i]
            s = [3, 9, 11, 15][i % 4]
            if i % 4 == 0: a = rol(a + h(b, c, d) + X[k] + 0x6ed9eba1, s)
            elif i % 4 == 1: d = rol(d + h(a, b, c) + X[k] + 0x6ed9eba1, s)
            elif i % 4 == 2: c = rol(c + h(d, a, b) + X[k] + 0x6ed9eba1, s)
            else: b = rol(b + h(c, d, a) + X[k] + 0x6ed9eba1, s)
        a, b, c, d = (a + aa) & 0xffffffff, (b + bb) & 0xffffffff, (c + cc) & 0xffffffff, (d + dd) & 0xffffffff
    return struct.pack("<4I", a, b, c, d)


USERS = {"alice": "wonderland", "DOMAIN\\bob": "builder"}
hits = {}
hits_lock = threading.Lock()


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def body(self):
        n = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(n) if n else b""

    def send(self, code, body=b"", headers=(), close=False):
        self.send_response(code)
        for k, v in headers:
            self.send_header(k, v)
        if not any(k.lower() == "content-length" for k, _ in headers):
            self.send_header("Content-Length", str(len(body)))
        if close:
            self.send_header("Connection", "close")
            self.close_connection = True
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def do_HEAD(self):
        self.do_GET()

    def do_POST(self):
        self.do_GET()

    def do_PUT(self):
        self.do_GET()

    def do_OPTIONS(self):
        self.do_GET()

    def do_GET(self):
        url = urlparse(self.path)
        q = {k: v[0] for k, v in parse_qs(url.query).items()}
        path = url.path
        with hits_lock:
            hits[path] = hits.get(path, 0) + 1
            count = hits[path]
        data = self.body()
        if path == "/hits":
            with hits_lock:
                return self.send(200, str(hits.get(q.get("path", ""), 0)).encode())
        if path == "/echo" or path.startswith("/echo/"):
            doc = {"method": self.command, "path": self.path, "headers": dict(self.headers.items()),
                   "body": data.decode("latin-1"), "count": count, "client": self.client_address[0]}
            return self.send(200, json.dumps(doc).encode(), [("Content-Type", "application/json; charset=utf-8")])
        if path == "/sink":
            return self.send(200, str(len(data)).encode(), [("Content-Type", "text/plain")])
        if path == "/pac":
            script = 'function FindProxyForURL(url, host) { return "%s"; }' % q.get("answer", "DIRECT")
            return self.send(200, script.encode(), [("Content-Type", "application/x-ns-proxy-autoconfig")])
        if path == "/cached":
            if self.headers.get("If-None-Match") == '"v1"':
                return self.send(304, b"", [("ETag", '"v1"')])
            return self.send(200, b"fresh body", [("ETag", '"v1"'), ("Cache-Control", "max-age=60")])
        if path == "/redirect":
            return self.send(int(q.get("code", "302")), b"moved", [("Location", q.get("to", "/echo"))])
        if path.startswith("/chain/"):
            n = int(path.split("/")[2])
            if n == 0:
                return self.send(200, b"end of chain")
            return self.send(302, b"", [("Location", "/chain/%d" % (n - 1))])
        if path == "/fields":
            # The fields named, in order, spelt as given: "f=Name:value|name:value".
            fields = [tuple(part.split(":", 1)) for part in q.get("f", "").split("|") if ":" in part]
            return self.send(200, b"fields", fields)
        if path == "/setcookie":
            return self.send(200, b"ok", [("Set-Cookie", v) for v in q.get("c", "a=1").split("|")])
        if path == "/stall":
            time.sleep(float(q.get("seconds", "30")))
            return self.send(200, b"late")
        if path == "/close":
            self.close_connection = True
            return
        if path == "/length":
            self.send_response(200)
            self.send_header("Content-Length", q.get("value", "010"))
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.write(b"0123456789ABCDEF")
            self.close_connection = True
            return
        if path == "/gzip":
            raw = gzip.compress(q.get("text", "hello gzip").encode())
            if q.get("corrupt"):
                raw = raw[:10] + b"\xff" * 20 + raw[30:]
            return self.send(200, raw, [("Content-Encoding", "gzip")])
        if path == "/bomb":
            # A few kilobytes of gzip that inflate to <mib> MiB of zeros.
            return self.send(200, gzip_zeros(int(q.get("mib", "64"))), [("Content-Encoding", "gzip")])
        if path == "/declared":
            # Declares a body of <length> bytes, sends a few of them and closes.
            self.send_response(200)
            self.send_header("Content-Length", q.get("length", "10000000000"))
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.write(b"0123456789ABCDEF")
            self.close_connection = True
            return
        if path == "/trickle":
            # <bytes> bytes, one every <interval> seconds: never idle long enough for a time-out.
            count, interval = int(q.get("bytes", "40")), float(q.get("interval", "0.5"))
            self.send_response(200)
            self.send_header("Content-Length", str(count))
            self.send_header("Connection", "close")
            self.end_headers()
            self.close_connection = True
            try:
                for _ in range(count):
                    self.wfile.write(b"t")
                    self.wfile.flush()
                    time.sleep(interval)
            except (BrokenPipeError, ConnectionResetError):
                pass
            return
        if path == "/keepalive":
            return self.send(200, b"k", [("Keep-Alive", q.get("value", "timeout=5, max=100"))])
        if path == "/basic":
            auth = self.headers.get("Authorization", "")
            if auth.lower().startswith("basic "):
                user, _, pw = base64.b64decode(auth[6:]).decode().partition(":")
                if USERS.get(user) == pw:
                    return self.send(200, ("hello " + user).encode())
            return self.send(401, b"no", [("WWW-Authenticate", 'Basic realm="vesquor"')])
        if path == "/digest":
            return self.digest()
        if path == "/ntlm":
            return self.ntlm()
        return self.send(404, b"not found")

    def digest(self):
        realm, nonce = "vesquor-digest", "5f2b1c0e"
        auth = self.headers.get("Authorization", "")
        if auth.startswith("Digest "):
            parts = {}
            for item in auth[7:].split(","):
                k, _, v = item.strip().partition("=")
                parts[k] = v.strip('"')
            pw = USERS.get(parts.get("username"))
            if pw is not None:
                ha1 = hashlib.md5(("%s:%s:%s" % (parts["username"], realm, pw)).encode()).hexdigest()
                ha2 = hashlib.md5(("%s:%s" % (self.command, parts["uri"])).encode()).hexdigest()
                expect = hashlib.md5(("%s:%s:%s:%s:%s:%s" % (ha1, parts["nonce"], parts["nc"], parts["cnonce"],
                                                             parts["qop"], ha2)).encode()).hexdigest()
                if parts.get("response") == expect and parts.get("nonce") == nonce:
                    return self.send(200, ("digest ok " + parts["username"]).encode())
        return self.send(401, b"no", [("WWW-Authenticate",
                                       'Digest realm="%s", qop="auth", nonce="%s", algorithm=MD5' % (realm, nonce))])

    def ntlm(self):
        auth = self.headers.get("Authorization", "")
        if not auth.startswith("NTLM "):
            return self.send(401, b"", [("WWW-Authenticate", "NTLM")])
        msg = base64.b64decode(auth[5:])
        kind = struct.unpack("<I", msg[8:12])[0]
        if kind == 1:
            self.server_challenge = os.urandom(8)
            type2 = (b"NTLMSSP\0" + struct.pack("<I", 2) + struct.pack("<HHI", 0, 0, 48) +
                     struct.pack("<I", 0x00088205) + self.server_challenge + b"\0" * 8 + struct.pack("<HHI", 0, 0, 48))
            self.server.ntlm_challenges[self.client_address] = self.server_challenge
            return self.send(401, b"", [("WWW-Authenticate", "NTLM " + base64.b64encode(type2).decode())])
        challenge = self.server.ntlm_challenges.get(self.client_address)

        def field(off):
            length, _, offset = struct.unpack("<HHI", msg[off:off + 8])
            return msg[offset:offset + length]
        nt = field(20)
        domain = field(28).decode("utf-16-le")
        user = field(36).decode("utf-16-le")
        key = (domain + "\\" + user) if domain else user
        pw = USERS.get(key)
        ok = False
        if pw is not None and challenge and len(nt) > 24:
            nt_hash = md4(pw.encode("utf-16-le"))
            v2 = hmac.new(nt_hash, (user.upper() + domain).encode("utf-16-le"), "md5").digest()
            proof = hmac.new(v2, challenge + nt[16:], "md5").digest()
            ok = proof == nt[:16]
        if ok:
            return self.send(200, ("ntlm ok " + key).encode())
        return self.send(401, b"", [("WWW-Authenticate", "NTLM")])


zeros_cache = {}
zeros_lock = threading.Lock()


def gzip_zeros(mib):
    """mib MiB of zero bytes as one gzip member, made a mebibyte at a time."""
    with zeros_lock:
        if mib not in zeros_cache:
            packer = zlib.compressobj(9, zlib.DEFLATED, 31)
            piece = bytes(1 << 20)
            zeros_cache[mib] = b"".join([packer.compress(piece) for _ in range(mib)] + [packer.flush()])
        return zeros_cache[mib]


def run_http(directory):
    watch_run(directory, lambda: os._exit(0))
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    server.ntlm_challenges = {}
    write_port(directory, "http", server.server_address[1])
    server.serve_forever()


# nginx, squid, openssl -------------------------------------------------------------------------------

def run_nginx(directory):
    make_certs(directory)
    root = os.path.join(directory, "www")
    os.makedirs(root, exist_ok=True)
    with open(os.path.join(root, "small.txt"), "w") as f:
        f.write("small")
    with open(os.path.join(root, "big.txt"), "w") as f:
        f.write("".join("line %06d of a long text that compresses well\n" % i for i in range(20000)))
    with open(os.path.join(root, "random.bin"), "wb") as f:
        f.write(hashlib.shake_256(b"vesquor").digest(400000))
    http, https, expired, clientcert = free_port(), free_port(), free_port(), free_port()
    conf = os.path.join(directory, "nginx.conf")
    with open(conf, "w") as f:
        f.write("""
worker_processes 1;
pid %(d)s/nginx-master.pid;
error_log %(d)s/nginx-error.log;
events { worker_connections 256; }
http {
    access_log off;
    client_body_temp_path %(d)s/body; proxy_temp_path %(d)s/proxy; fastcgi_temp_path %(d)s/fcgi;
    uwsgi_temp_path %(d)s/uwsgi; scgi_temp_path %(d)s/scgi;
    keepalive_timeout 30; keepalive_requests 100000;
    gzip on; gzip_types text/plain; gzip_min_length 10;
    default_type text/plain;
    server {
        listen 127.0.0.1:%(http)d;
        listen 127.0.0.1:%(https)d ssl;
        ssl_certificate %(d)s/server.crt; ssl_certificate_key %(d)s/server.key;
        root %(root)s;
        location /chunked { chunked_transfer_encoding on; return 200 "chunky"; }
        location /downgrade { return 302 http://127.0.0.1:%(http)d/small.txt; }
    }
    server {
        listen 127.0.0.1:%(expired)d ssl;
        ssl_certificate %(d)s/expired.crt; ssl_certificate_key %(d)s/expired.key;
        root %(root)s;
    }
    server {
        listen 127.0.0.1:%(clientcert)d ssl;
        ssl_certificate %(d)s/server.crt; ssl_certificate_key %(d)s/server.key;
        ssl_client_certificate %(d)s/ca.crt; ssl_verify_client optional;
        location / {
            if ($ssl_client_verify != SUCCESS) { return 403; }
            return 200 "certificate accepted";
        }
    }
}
""" % {"d": directory, "http": http, "https": https, "expired": expired, "clientcert": clientcert, "root": root})
    proc = run_child(["nginx", "-p", directory, "-c", conf, "-g", "daemon off;"])
    if all(wait_listening(p) for p in (http, https, expired, clientcert)):
        write_port(directory, "nginx", "%d %d %d %d" % (http, https, expired, clientcert))
    sys.exit(proc.wait())


def run_squid(directory, name="squid", scheme="basic"):
    port = free_port()
    passwd = os.path.join(directory, name + ".passwd")
    if scheme == "basic":
        hashed = subprocess.check_output(["openssl", "passwd", "-apr1", "proxypass"]).decode().strip()
        with open(passwd, "w") as f:
            f.write("proxyuser:%s\n" % hashed)
        auth = ("auth_param basic program /usr/lib/squid/basic_ncsa_auth %s\n"
                "auth_param basic children 2 startup=1 idle=1\n"
                "auth_param basic realm vesquor-proxy\n" % passwd)
    elif scheme == "digest":
        with open(passwd, "w") as f:
            f.write("proxyuser:proxypass\n")
        auth = ("auth_param digest program /usr/lib/squid/digest_file_auth %s\n"
                "auth_param digest children 2 startup=1 idle=1\n"
                "auth_param digest realm vesquor-digest-proxy\n" % passwd)
    else:
        auth = ("auth_param ntlm program /usr/lib/squid/ntlm_fake_auth\n"
                "auth_param ntlm children 2 startup=1 idle=1\n")
    conf = os.path.join(directory, name + ".conf")
    cache = os.path.join(directory, name + "-cache")
    os.makedirs(cache, exist_ok=True)
    with open(conf, "w") as f:
        f.write("""
http_port 127.0.0.1:%(port)d
pid_filename %(d)s/%(name)s-squid.pid
cache_log %(d)s/%(name)s-cache.log
access_log none
cache deny all
cache_mem 8 MB
coredump_dir %(d)s
%(auth)s
acl authenticated proxy_auth REQUIRED
acl SSL_ports port 1-65535
acl CONNECT method CONNECT
http_access allow authenticated
http_access deny all
shutdown_lifetime 0 seconds
""" % {"port": port, "d": directory, "name": name, "auth": auth})
    proc = run_child(["squid", "-N", "-f", conf])
    if wait_listening(port, 60):
        write_port(directory, name, port)
    sys.exit(proc.wait())


def run_socks(directory):
    port = free_port()
    proc = run_child(["microsocks", "-i", "127.0.0.1", "-p", str(port), "-b", "127.0.0.2"],
                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if wait_listening(port):
        write_port(directory, "socks", port)
    sys.exit(proc.wait())


def run_tls(directory, name, args):
    make_certs(directory)
    port = free_port()
    proc = run_child(["openssl", "s_server", "-quiet", "-accept", "127.0.0.1:%d" % port, "-www",
                             "-cert", os.path.join(directory, "server.crt"),
                             "-key", os.path.join(directory, "server.key")] + args,
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
    if wait_listening(port):
        write_port(directory, name, port)
    sys.exit(proc.wait())


if __name__ == "__main__":
    kind, directory = sys.argv[1], sys.argv[2]
    os.umask(0o022)  # the workers read what the peers write (but the private keys)
    if kind not in ("private-up", "shared-up", "shared-down"):
        os.makedirs(directory, exist_ok=True)
    SHARED_DIR[0] = directory
    if kind in ("tls", "squid") and len(sys.argv) > 3:
        write_pid(directory, sys.argv[3])
    elif kind in ("http", "nginx", "squid", "socks"):
        write_pid(directory, kind)
    if kind == "private-up":
        peers_up(directory)
    elif kind == "shared-up":
        shared_up(directory)
    elif kind == "shared-down":
        shared_down(directory)
    elif kind == "certs":
        make_certs(directory)
    elif kind == "http":
        run_http(directory)
    elif kind == "nginx":
        run_nginx(directory)
    elif kind == "squid":
        run_squid(directory, *sys.argv[3:5])
    elif kind == "socks":
        run_socks(directory)
    elif kind == "tls":
        run_tls(directory, sys.argv[3], sys.argv[4:])

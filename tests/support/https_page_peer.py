#!/usr/bin/env python3
"""An HTTPS peer on 127.0.0.1 for the web view tests.

    https_page_peer.py <state dir>

Uses <state dir>/cert.pem and key.pem, writes <state dir>/port once it listens and appends each
request path to <state dir>/requests.log. Any path ending in ".html" gets a page whose own script
would change the title, with one image of its own origin and one of another ("localhost"); other
paths get a small GIF. Runs until killed or until its parent dies.
"""
import ctypes, os, signal, ssl, sys
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

state = sys.argv[1]
try:
    ctypes.CDLL("libc.so.6").prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG
except OSError:
    pass

GIF = bytes.fromhex("47494638396101000100800000000000ffffff21f90401000000002c00000000010001000002024401003b")


class Handler(BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_GET(self):
        with open(os.path.join(state, "requests.log"), "a") as f:
            f.write(self.path + "\n")
        port = self.server.server_address[1]
        if self.path.endswith(".html"):
            body = ("<html><head><title>Outside</title><script>document.title='page script ran'</script>"
                    "</head><body><p id='text'>Privacy policy of the outside page</p>"
                    "<img src='/same-origin.gif'><img src='https://localhost:%d/other-origin.gif'>"
                    "</body></html>" % port).encode()
            kind = "text/html; charset=utf-8"
        else:
            body, kind = GIF, "image/gif"
        self.send_response(200)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(os.path.join(state, "cert.pem"), os.path.join(state, "key.pem"))
server.socket = context.wrap_socket(server.socket, server_side=True)
with open(os.path.join(state, "port.tmp"), "w") as f:
    f.write(str(server.server_address[1]))
os.rename(os.path.join(state, "port.tmp"), os.path.join(state, "port"))
server.serve_forever()

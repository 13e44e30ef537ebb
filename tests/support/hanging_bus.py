"""A session bus that hangs, for the tests: a listener on a Unix socket that D-Bus clients connect to.

    hanging_bus.py <socket path> no-login   accepts and reads, but never answers the login exchange
    hanging_bus.py <socket path> no-answer  finishes the login exchange (EXTERNAL), then reads every
                                            message and answers none (not even Hello)

Prints "ready" once it listens; serves every connection until it is ended.
"""

import os
import socket
import sys
import threading

GUID = b'0123456789abcdef0123456789abcdef'


def login(connection):
    """The client's side of the exchange, answered line by line; True once it sent BEGIN."""
    pending = b''
    while True:
        data = connection.recv(4096)
        if not data:
            return False
        pending += data
        while b'\r\n' in pending:
            line, pending = pending.split(b'\r\n', 1)
            line = line.lstrip(b'\0')
            if line.startswith(b'AUTH EXTERNAL '):
                connection.sendall(b'OK ' + GUID + b'\r\n')
            elif line.startswith(b'AUTH EXTERNAL'):
                connection.sendall(b'DATA\r\n')
            elif line.startswith(b'DATA'):
                connection.sendall(b'OK ' + GUID + b'\r\n')
            elif line.startswith(b'NEGOTIATE_UNIX_FD'):
                connection.sendall(b'AGREE_UNIX_FD\r\n')
            elif line.startswith(b'BEGIN'):
                return True
            else:
                connection.sendall(b'REJECTED EXTERNAL\r\n')


def serve(connection, mode):
    with connection:
        if mode == 'no-answer' and not login(connection):
            return
        while connection.recv(65536):
            pass


def main():
    path, mode = sys.argv[1], sys.argv[2]
    if mode not in ('no-login', 'no-answer'):
        sys.exit('mode: no-login or no-answer')
    if os.path.exists(path):
        os.unlink(path)
    listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    listener.bind(path)
    listener.listen(64)
    print('ready', flush=True)
    while True:
        connection, _ = listener.accept()
        threading.Thread(target=serve, args=(connection, mode), daemon=True).start()


if __name__ == '__main__':
    main()

"""A listener of another user at a socket path, for the instance channel's tests (run as root).

    foreign_listener.py <socket path> <uid>

Binds the socket, hands it to <uid> (the file's owner and the listening process's user, which is
what SO_PEERCRED tells a client), listens, prints "ready", and for every connection prints
"received <n>" with the number of bytes the client sent before it closed (or went silent for a
second).
"""

import os
import socket
import sys


def main():
    path, uid = sys.argv[1], int(sys.argv[2])
    listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    listener.bind(path)
    os.chown(path, uid, uid)
    os.setgroups([])
    os.setresgid(uid, uid, uid)
    os.setresuid(uid, uid, uid)
    listener.listen(8)
    print('ready', flush=True)
    while True:
        connection, _ = listener.accept()
        connection.settimeout(1.0)
        received = 0
        try:
            while True:
                data = connection.recv(65536)
                if not data:
                    break
                received += len(data)
        except socket.timeout:
            pass
        connection.close()
        print(f'received {received}', flush=True)


if __name__ == '__main__':
    main()

#!/usr/bin/env python3
"""The device token source the push tests name in the settings.

    token_source.py ok            32 bytes (0x00 ... 0x1f) on standard output, status 0
    token_source.py empty         nothing on standard output, status 0
    token_source.py error         a message on standard error, status 3
    token_source.py nothing       never answers (ends when its standard input closes)
    token_source.py late <secs>   the 32 bytes after that many seconds
"""
import os
import sys
import threading
import time

mode = sys.argv[1] if len(sys.argv) > 1 else "ok"
token = bytes(range(32))
if mode == "ok":
    sys.stdout.buffer.write(token)
elif mode == "empty":
    pass
elif mode == "error":
    sys.stderr.write("no push service is reachable\n")
    sys.exit(3)
elif mode == "nothing":
    sys.stdin.read()
elif mode == "late":
    threading.Thread(target=lambda: (sys.stdin.read(), os._exit(0)), daemon=True).start()
    time.sleep(float(sys.argv[2]))
    sys.stdout.buffer.write(token)
    sys.stdout.flush()
    os._exit(0)

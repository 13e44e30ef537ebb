"""Bodies of a hostile server, for the loopback peers that play one (scripted_peer.py, the ActiveSync
stand-in, the push stand-in): each made as it is sent, so that nothing large is ever held or stored.

    gzip_zeros(count)           count zero bytes as one gzip member, compressed a MiB at a time
                                (1 GiB comes to about 1 MB on the wire)
    oversized_xml(mebibytes)    a well-formed XML document of about that many MiB
    endless_trickle(seconds)    one byte per interval, forever
    write_chunked(wfile, pieces)  the pieces as a chunked body; ends quietly when the client goes away
"""
import ssl
import time
import zlib


def gzip_zeros(count):
    packer = zlib.compressobj(9, zlib.DEFLATED, 31)
    piece, left = bytes(1 << 20), count
    while left > 0:
        yield packer.compress(piece[:min(left, len(piece))])
        left -= len(piece)
    yield packer.flush()


def oversized_xml(mebibytes):
    yield b'<?xml version="1.0" encoding="utf-8"?><Response>'
    item = b"<Item>" + b"x" * 1000 + b"</Item>"
    piece = item * ((1 << 20) // len(item))
    for _ in range(mebibytes):
        yield piece
    yield b"</Response>"


def endless_trickle(seconds):
    while True:
        yield b" "
        time.sleep(seconds)


def write_chunked(wfile, pieces):
    try:
        for piece in pieces:
            if piece:
                wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
                wfile.flush()
        wfile.write(b"0\r\n\r\n")
        wfile.flush()
    except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
        pass  # the client stopped reading at its bound

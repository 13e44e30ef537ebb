#!/usr/bin/env python3
"""A stand-in for the file-sharing application (there is none on this desktop): it takes the
request URL it was opened with and prints the answer URL the application would send back through
our own scheme, as one of a few kinds of answer.

  file_sharing_standin.py <request URL> <kind>

kinds: links (two usable links among unusable ones: no names, a javascript: link, an http link, no
URL), hostile (markup in names, quotes and "&" in a link, a link that is no URL for its markup), wrongnonce, rawequals (the Base64 padding not
percent-encoded), badbase64, notjson
"""
import base64
import json
import sys
import urllib.parse


def answer(nonce, data, encode=True):
    value = urllib.parse.quote(data, safe="") if encode else data
    return "tvnmail://attachFiles?nonce=%s&ombreldata=%s" % (urllib.parse.quote(nonce, safe=""), value)


def main(request, kind):
    parts = urllib.parse.urlsplit(request)
    assert parts.scheme == "tvn-qz" and parts.netloc == "attachFiles", request
    nonce = urllib.parse.parse_qs(parts.query)["nonce"][0]
    links = {"links": [
        {"displaynames": ["report.pdf", "notes.txt"], "qzlink": "https://share.example.test/s/1"},
        {"displaynames": [], "qzlink": "https://share.example.test/s/2"},
        {"displaynames": ["run.txt"], "qzlink": "javascript:alert(1)"},
        {"displaynames": ["plain.txt"], "qzlink": "http://share.example.test/s/3"},
        {"displaynames": ["nothing.txt"], "qzlink": "not a link"},
        {"displaynames": ["photo.png"], "qzlink": "https://share.example.test/s/4"},
    ]}
    hostile = {"links": [{"displaynames": ["<script>alert(1)</script>.txt", "a&b.txt"],
                          "qzlink": "https://share.example.test/s/5?a=1&b='x'"},
                         {"displaynames": ["broken.txt"],
                          "qzlink": "https://share.example.test/s/6?q=\"><img src=x onerror=alert(1)>"}]}
    encoded = lambda document: base64.b64encode(json.dumps(document).encode("utf-8")).decode("ascii")
    if kind == "links":
        print(answer(nonce, encoded(links)))
    elif kind == "hostile":
        print(answer(nonce, encoded(hostile)))
    elif kind == "wrongnonce":
        print(answer(nonce[::-1], encoded(links)))
    elif kind == "rawequals":
        # A name of the length that makes the Base64 text end in padding.
        text = next(t for t in (encoded({"links": [{"displaynames": ["a" * n], "qzlink": "https://share.example.test/x"}]})
                                for n in range(1, 4)) if t.endswith("="))
        print(answer(nonce, text, encode=False))
    elif kind == "badbase64":
        print(answer(nonce, encoded(links)[:-4] + "*A=="))
    elif kind == "notjson":
        print(answer(nonce, base64.b64encode(b"{not json").decode("ascii")))
    else:
        sys.exit("unknown kind " + kind)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])

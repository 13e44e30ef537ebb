# What a browser-like reader finds in HTML texts, read by python3's html.parser (an HTML tokenizer
# independent of libxml2): for each text of the JSON list in argv[1], the visible text (white space
# collapsed, the content of elements a page never shows as text left out) and the parts that could
# run something. Writes a JSON list of {"text": ..., "hazards": [...]}.
import json
import re
import sys
from html.parser import HTMLParser

NOT_SHOWN = {"script", "style", "noscript", "iframe", "frame", "frameset", "noframes", "object",
             "embed", "applet", "svg", "math", "template", "textarea", "select", "option",
             "optgroup", "datalist", "title", "head", "audio", "video", "canvas", "map", "xml",
             "xmp", "noembed"}
RUNNING = {"script", "iframe", "frame", "frameset", "object", "embed", "applet", "form", "input",
           "button", "select", "textarea", "meta", "base", "link", "svg", "math", "noscript",
           "template", "portal"}
# Elements without content: what follows them is not inside.
EMPTY = {"area", "base", "br", "col", "embed", "hr", "img", "image", "input", "keygen", "link", "meta",
         "param", "source", "track", "wbr"}
URL_ATTRIBUTES = {"href", "src", "background", "action", "formaction", "poster", "data", "lowsrc",
                  "dynsrc", "xlink:href", "codebase", "cite", "srcset"}
PICTURE = re.compile(r"^data:image/(png|gif|jpeg|jpg|webp|bmp)[;,]")


def plain_url(value):
    value = re.sub(r"[\t\n\r]", "", value)
    return value.strip("".join(chr(c) for c in range(0x21))).lower()


def css_hazard(text):
    text = re.sub(r"/\*.*?\*/", "", text, flags=re.S)
    text = re.sub(r"\\([0-9a-fA-F]{1,6})\s?", lambda m: chr(int(m.group(1), 16)) if 0 < int(m.group(1), 16) < 0x110000 else "", text)
    text = re.sub(r"\s+", "", text.replace("\\", "")).lower()
    for word in ("expression(", "javascript:", "vbscript:", "-moz-binding", "behavior:", "</style"):
        if word in text:
            return word
    for url in re.findall(r"url\(([^)]*)\)", text):
        url = url.strip("'\"")
        if not (url.startswith(("http://", "https://", "cid:")) or PICTURE.match(url)):
            return "url(" + url + ")"
    return None


class Reader(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.hidden = 0
        self.stack = []
        self.text = []
        self.hazards = []
        self.style_text = False

    def handle_starttag(self, tag, attrs):
        self.start(tag, attrs, True)

    def handle_startendtag(self, tag, attrs):
        self.start(tag, attrs, False)

    def start(self, tag, attrs, opens):
        if tag in RUNNING:
            self.hazards.append("<" + tag + ">")
        for name, value in attrs:
            value = value or ""
            if name.startswith("on") or name in ("srcdoc", "http-equiv", "formaction", "action"):
                self.hazards.append(name + "=")
            if name in URL_ATTRIBUTES:
                url = plain_url(value)
                scheme = url.split(":", 1)[0] if ":" in url else ""
                if scheme in ("javascript", "vbscript", "livescript", "file") or (
                        scheme == "data" and not (name in ("src", "background") and PICTURE.match(url))):
                    self.hazards.append(name + "=" + url[:30])
            if name == "style":
                found = css_hazard(value)
                if found:
                    self.hazards.append("style=" + found)
        if tag == "style":
            self.style_text = True
        if opens and tag in NOT_SHOWN and tag not in EMPTY:
            self.hidden += 1
            self.stack.append(tag)
        if tag in ("br", "p", "div", "tr", "li", "td", "th"):
            self.text.append(" ")

    def handle_endtag(self, tag):
        if tag == "style":
            self.style_text = False
        if tag in NOT_SHOWN and tag in self.stack:
            while self.stack:
                self.hidden -= 1
                if self.stack.pop() == tag:
                    break
        if tag in ("p", "div", "tr", "li", "td", "th"):
            self.text.append(" ")

    def handle_data(self, data):
        if self.style_text:
            found = css_hazard(data)
            if found:
                self.hazards.append("<style>" + found)
        if self.hidden == 0:
            self.text.append(data)

    def handle_comment(self, data):
        pass


def report(html):
    reader = Reader()
    reader.feed(html)
    reader.close()
    return {"text": " ".join("".join(reader.text).split()), "hazards": reader.hazards}


with open(sys.argv[1], encoding="utf-8") as source:
    texts = json.load(source)
json.dump([report(text) for text in texts], sys.stdout)

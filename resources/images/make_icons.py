#!/usr/bin/env python3
"""Makes the icons of the message screen and its toolbar, and of the event screens: simple shapes drawn for this project
(no third-party artwork), anti-aliased by supersampling, written as PNG files at twice their size in
points ("<name>@2x.png") with python3's zlib; and the drawings that the artwork table (artwork.tsv)
renders at their size, written as SVG files ("<name>.svg"). Run it in this folder; the output is the
same every time.
"""
import math
import struct
import zlib

SCALE = 2      # pixels per point
SAMPLES = 4    # subsamples per pixel and axis

PURPLE = (0x9D, 0x53, 0xDC)
PURPLE_DARK = (0x6E, 0x2F, 0xA6)
GREY = (0x99, 0x99, 0x99)
LIGHT_GREY = (0xCC, 0xCC, 0xCC)
BLUE = (0x0A, 0x7F, 0xFF)
GREEN = (0x2E, 0xA0, 0x43)
RED = (0xD9, 0x3A, 0x2E)
ORANGE = (0xF0, 0x8C, 0x00)
WHITE = (0xFF, 0xFF, 0xFF)


def png(width, height, pixels):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    rows = b"".join(b"\0" + bytes(pixels[y * width * 4:(y + 1) * width * 4]) for y in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


# Shapes: functions of a point (in points) telling whether it is inside.
def disc(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def ring(cx, cy, r, width):
    return lambda x, y: abs(math.hypot(x - cx, y - cy) - r) <= width / 2


def segment_distance(x, y, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    length = dx * dx + dy * dy
    t = 0 if length == 0 else max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / length))
    return math.hypot(x - (ax + t * dx), y - (ay + t * dy))


def stroke(points, width, closed=False):
    pairs = list(zip(points, points[1:] + (points[:1] if closed else [])))
    return lambda x, y: any(segment_distance(x, y, a[0], a[1], b[0], b[1]) <= width / 2 for a, b in pairs)


def polygon(points):
    def inside(x, y):
        result = False
        j = len(points) - 1
        for i in range(len(points)):
            xi, yi = points[i]
            xj, yj = points[j]
            if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                result = not result
            j = i
        return result
    return inside


def rounded_rect(x0, y0, x1, y1, r):
    def inside(x, y):
        if x < x0 or x > x1 or y < y0 or y > y1:
            return False
        cx = min(max(x, x0 + r), x1 - r)
        cy = min(max(y, y0 + r), y1 - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    return inside


def minus(shape, hole):
    return lambda x, y: shape(x, y) and not hole(x, y)


def draw(width, height, layers):
    """layers: [(shape, colour)] painted in order (later over earlier)."""
    w, h = width * SCALE, height * SCALE
    pixels = bytearray(w * h * 4)
    step = 1.0 / (SCALE * SAMPLES)
    for py in range(h):
        for px in range(w):
            r = g = b = a = 0.0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    x = (px * SAMPLES + sx + 0.5) * step
                    y = (py * SAMPLES + sy + 0.5) * step
                    colour = None
                    for shape, c in layers:
                        if shape(x, y):
                            colour = c
                    if colour:
                        r += colour[0]
                        g += colour[1]
                        b += colour[2]
                        a += 1
            n = SAMPLES * SAMPLES
            i = (py * w + px) * 4
            if a:
                pixels[i:i + 4] = bytes((round(r / a), round(g / a), round(b / a), round(255 * a / n)))
    return png(w, h, pixels)


def save(name, width, height, layers):
    with open(f"{name}@2x.png", "wb") as f:
        f.write(draw(width, height, layers))


def flag_shape(x0, y0, size):
    s = size / 22.0
    pole = stroke([(x0 + 5 * s, y0 + 2 * s), (x0 + 5 * s, y0 + 20 * s)], 2 * s)
    cloth = polygon([(x0 + 5 * s, y0 + 3 * s), (x0 + 18 * s, y0 + 3 * s), (x0 + 14.5 * s, y0 + 7.5 * s),
                     (x0 + 18 * s, y0 + 12 * s), (x0 + 5 * s, y0 + 12 * s)])
    return lambda x, y: pole(x, y) or cloth(x, y)


def toolbar_icons():
    for suffix, colour in (("", PURPLE), ("_press", PURPLE_DARK)):
        save("ico_flag" + suffix, 24, 24, [(flag_shape(1, 1, 22), colour)])
        save("ico_reply" + suffix, 24, 24, [
            (polygon([(2, 12), (10, 5), (10, 19)]), colour),
            (stroke([(9, 12), (15, 12), (19, 14), (21, 19)], 2.4), colour),
        ])
        save("ico_compose" + suffix, 24, 24, [
            (stroke([(3, 5), (3, 21), (19, 21), (19, 13)], 2), colour),
            (stroke([(3, 5), (11, 5)], 2), colour),
            (stroke([(10, 14), (20, 4)], 3), colour),
            (polygon([(8.5, 15.5), (8, 17), (9.5, 16.5)]), colour),
        ])
    save("ico_trash", 24, 24, [
        (stroke([(4, 6), (20, 6)], 2), PURPLE),
        (stroke([(9, 6), (9.5, 3.5), (14.5, 3.5), (15, 6)], 1.6), PURPLE),
        (stroke([(6, 7), (7, 21), (17, 21), (18, 7)], 2), PURPLE),
        (stroke([(10, 10), (10, 18)], 1.4), PURPLE),
        (stroke([(14, 10), (14, 18)], 1.4), PURPLE),
    ])
    save("ico_folder", 24, 24, [
        (stroke([(2, 6), (9, 6), (11, 8), (22, 8), (22, 20), (2, 20)], 2, closed=True), PURPLE),
    ])


def navigation_arrows():
    for name, up in (("ico_arrow_up", True), ("ico_arrow_down", False)):
        points = [(5, 14), (11, 8), (17, 14)] if up else [(5, 8), (11, 14), (17, 8)]
        for suffix, colour in (("", PURPLE), ("_press", PURPLE_DARK), ("_disabled", LIGHT_GREY)):
            save(name + suffix, 22, 22, [(stroke(points, 2.4), colour)])
    for name, up in (("ico_s_arrow_up", True), ("ico_s_arrow_down", False)):
        points = [(2, 7), (6, 3), (10, 7)] if up else [(2, 3), (6, 7), (10, 3)]
        for suffix, colour in (("", GREY), ("_press", PURPLE)):
            save(name + suffix, 12, 10, [(stroke(points, 1.6), colour)])


def header_marks():
    save("ico_s_unread", 10, 10, [(disc(5, 5, 4.5), BLUE)])
    save("img_flag", 20, 24, [(polygon([(0, 0), (20, 0), (20, 24), (10, 17), (0, 24)]), ORANGE),
                              (flag_shape(4, 3, 12), WHITE)])
    save("ico_s_priority_high", 8, 16, [(stroke([(4, 2), (4, 10)], 2.4), RED), (disc(4, 14, 1.4), RED)])
    save("ico_s_priority_low", 10, 16, [(stroke([(5, 2), (5, 12)], 2), BLUE),
                                        (stroke([(1.5, 9), (5, 13), (8.5, 9)], 2), BLUE)])


def security_marks():
    save("ico_s_check_green", 16, 16, [(disc(8, 8, 7.5), GREEN),
                                       (stroke([(4.5, 8.5), (7, 11), (11.5, 5.5)], 1.8), WHITE)])
    save("ico_s_alert", 16, 16, [(polygon([(8, 1), (15.5, 15), (0.5, 15)]), ORANGE),
                                 (stroke([(8, 6), (8, 10.5)], 1.8), WHITE), (disc(8, 13, 1.1), WHITE)])
    save("ico_s_question_red", 16, 16, [(disc(8, 8, 7.5), RED),
                                        (stroke([(5.5, 6), (6.5, 4.2), (9.5, 4.2), (10.5, 6), (8, 8.5),
                                                 (8, 10)], 1.6), WHITE),
                                        (disc(8, 12.5, 1.1), WHITE)])
    lock = [(rounded_rect(2.5, 7, 13.5, 15, 1.5), GREY), (stroke([(5, 7), (5, 4.5), (8, 2), (11, 4.5), (11, 7)], 1.6), GREY)]
    save("ico_s_lock", 16, 16, lock)
    save("ico_s_irm", 16, 16, [(rounded_rect(1.5, 1, 11.5, 15, 1), GREY),
                               (minus(rounded_rect(2.5, 2, 10.5, 14, 0.5), lambda x, y: False), WHITE),
                               (stroke([(4, 5), (9, 5)], 1), GREY), (stroke([(4, 8), (8, 8)], 1), GREY),
                               (rounded_rect(7.5, 9.5, 15, 15.5, 1), RED),
                               (stroke([(9.3, 9.5), (9.3, 8), (11.25, 6.5), (13.2, 8), (13.2, 9.5)], 1.2), RED)])


def compose_marks():
    """The recipient rows' marks: the tokens' broken lock and spinner frames, the row's lock button."""
    def lock(x, y, size, colour, open_shackle=False):
        u = size / 16.0
        body = rounded_rect(x + 2.5 * u, y + 7 * u, x + 13.5 * u, y + 15 * u, 1.5 * u)
        if open_shackle:
            shackle = stroke([(x + 5 * u, y + 7 * u), (x + 5 * u, y + 4.5 * u), (x + 8 * u, y + 2 * u),
                              (x + 11 * u, y + 4.5 * u)], 1.6 * u)
        else:
            shackle = stroke([(x + 5 * u, y + 7 * u), (x + 5 * u, y + 4.5 * u), (x + 8 * u, y + 2 * u),
                              (x + 11 * u, y + 4.5 * u), (x + 11 * u, y + 7 * u)], 1.6 * u)
        return [(body, colour), (shackle, colour)]

    save("ico_s_unlock_error", 16, 16, lock(0, 0, 16, RED, True) +
         [(stroke([(8, 9.5), (8, 12.5)], 1.4), WHITE)])
    for name, colour, open_shackle in (("ico_lock", PURPLE, False), ("ico_lock_press", PURPLE_DARK, False),
                                       ("ico_unlock", GREY, True), ("ico_unlock_press", LIGHT_GREY, True),
                                       ("ico_unlock_error", RED, True), ("ico_unlock_error_press", RED, True)):
        save(name, 24, 24, lock(2, 2, 20, colour, open_shackle))
    # Four frames of a turning arc.
    for frame in range(4):
        start = frame * math.pi / 2
        points = [(10 + 7 * math.cos(start + k * math.pi / 16), 10 + 7 * math.sin(start + k * math.pi / 16))
                  for k in range(0, 25)]
        save("loading_gif%d" % (frame + 1), 20, 20, [(ring(10, 10, 7, 2.2), LIGHT_GREY),
                                                    (stroke(points, 2.4), PURPLE)])


def attachment_marks():
    """The attachment rows: file-type icons (a page with its corner folded and a band of the kind's
    colour), the error and stop-download buttons and the small arrows of the attachments header."""
    kinds = {"txt": GREY, "img": GREEN, "pdf": RED, "zip": ORANGE, "doc": BLUE, "xls": GREEN,
             "ppt": ORANGE, "audio": PURPLE, "movie": PURPLE_DARK, "eml": BLUE, "vcard": PURPLE,
             "certificate": GREEN, "ai": ORANGE, "psd": BLUE, "unknown": LIGHT_GREY}
    page = polygon([(6, 2), (17, 2), (23, 8), (23, 26), (6, 26)])
    corner = polygon([(17, 2), (23, 8), (17, 8)])
    for kind, colour in kinds.items():
        save("ico_filetype_" + kind, 28, 28, [(page, LIGHT_GREY), (minus(page, stroke([(6, 2), (17, 2), (23, 8),
              (23, 26), (6, 26)], 1.2, closed=True)), WHITE), (corner, LIGHT_GREY),
             (rounded_rect(4, 15, 20, 22, 1), colour)])
    for name, colour in (("ico_error", RED), ("ico_error_press", (0xA8, 0x2A, 0x20))):
        save(name, 28, 28, [(disc(14, 14, 11), colour), (stroke([(14, 8), (14, 15.5)], 2.6), WHITE),
                            (disc(14, 19.5, 1.6), WHITE)])
    for name, colour in (("ico_download_stop_alt", PURPLE), ("ico_download_stop_alt_press", PURPLE_DARK)):
        save(name, 28, 28, [(rounded_rect(10.5, 10.5, 17.5, 17.5, 1), colour)])
    for name, colour, up in (("ico_m_arrow_down", GREY, False), ("ico_m_arrow_down_press", LIGHT_GREY, False),
                             ("ico_m_arrow_up", GREY, True)):
        points = [(3, 10), (8, 5), (13, 10)] if up else [(3, 6), (8, 11), (13, 6)]
        save(name, 16, 16, [(stroke(points, 1.8), colour)])
    # The empty lists of the attachments browser: a large page, and a page with a downward arrow.
    big_corner = polygon([(48, 6), (62, 20), (48, 20)])
    outline = stroke([(18, 6), (48, 6), (62, 20), (62, 74), (18, 74)], 2.5, closed=True)
    save("noattachment", 80, 80, [(outline, LIGHT_GREY), (big_corner, LIGHT_GREY),
                                  (stroke([(28, 40), (52, 40)], 2.5), LIGHT_GREY),
                                  (stroke([(28, 50), (52, 50)], 2.5), LIGHT_GREY),
                                  (stroke([(28, 60), (44, 60)], 2.5), LIGHT_GREY)])
    save("noofflinefile", 80, 80, [(outline, LIGHT_GREY), (big_corner, LIGHT_GREY),
                                   (stroke([(40, 32), (40, 60)], 3), LIGHT_GREY),
                                   (stroke([(30, 50), (40, 60), (50, 50)], 3), LIGHT_GREY)])
    # The document preview's placeholders: no file chosen yet (a page with a tap's rings), a file
    # that cannot be shown (a page crossed out).
    save("nofile", 80, 80, [(outline, LIGHT_GREY), (big_corner, LIGHT_GREY), (disc(40, 46, 4), LIGHT_GREY),
                            (ring(40, 46, 11, 2.5), LIGHT_GREY)])
    save("unsuportedformat", 80, 80, [(outline, LIGHT_GREY), (big_corner, LIGHT_GREY),
                                      (stroke([(30, 36), (50, 56)], 3), LIGHT_GREY),
                                      (stroke([(50, 36), (30, 56)], 3), LIGHT_GREY)])


def compose_toolbar():
    """The compose screen's subject toolbar: priority (normal, high, low), the rights-management
    template (open, chosen) and the attachment clip."""
    def bang(colour):
        return [(stroke([(12, 4), (12, 14)], 3), colour), (disc(12, 19, 1.8), colour)]
    for suffix, dark in (("", False), ("_press", True)):
        save("ico_priority" + suffix, 24, 24, bang(LIGHT_GREY if dark else GREY))
        save("ico_priority_high" + suffix, 24, 24, bang(RED if not dark else (0xA8, 0x2A, 0x20)))
        low = PURPLE_DARK if dark else BLUE
        save("ico_priority_low" + suffix, 24, 24, [(stroke([(12, 3), (12, 19)], 2.6), low),
                                                   (stroke([(6, 13.5), (12, 19.5), (18, 13.5)], 2.6), low)])
        page = PURPLE_DARK if dark else PURPLE
        sheet = [(stroke([(4, 2), (15, 2), (15, 11)], 1.8), page), (stroke([(4, 2), (4, 22), (11, 22)], 1.8), page),
                 (stroke([(7, 7), (12, 7)], 1.4), page), (stroke([(7, 11), (11, 11)], 1.4), page)]
        lock_colour = (RED if not dark else (0xA8, 0x2A, 0x20))
        save("ico_irm" + suffix, 24, 24, sheet + [
            (rounded_rect(12, 14, 22, 22, 1.5), page),
            (stroke([(14.5, 14), (14.5, 12), (17, 10), (19.5, 12)], 1.6), page)])
        save("ico_irm_on" + suffix, 24, 24, sheet + [
            (rounded_rect(12, 14, 22, 22, 1.5), lock_colour),
            (stroke([(14.5, 14), (14.5, 12), (17, 10), (19.5, 12), (19.5, 14)], 1.6), lock_colour)])
        clip = [(9, 20), (9, 6), (11.5, 3), (14, 6), (14, 18), (12.5, 19.5), (11, 18), (11, 8)]
        save("ico_attachment" + suffix, 24, 24, [(stroke([(x + 0.5, y) for x, y in clip], 1.8), page)])


def event_marks():
    """The answer buttons of the event screens (outlined; filled when chosen) and the invitees' answer
    marks."""
    check = [(7, 12.5), (10.5, 16), (17, 8.5)]
    cross = ([(8, 8), (16, 16)], [(16, 8), (8, 16)])
    maybe = [(9, 9.5), (10, 7.5), (14, 7.5), (15, 9.5), (12, 12.5), (12, 14)]

    def marks(name, colour):
        if name == "check":
            return [(stroke(check, 2.2), colour)]
        if name == "x":
            return [(stroke(cross[0], 2.2), colour), (stroke(cross[1], 2.2), colour)]
        return [(stroke(maybe, 2), colour), (disc(12, 17, 1.3), colour)]

    for name in ("check", "x", "maybe"):
        save("ico_select_" + name, 24, 24, [(ring(12, 12, 10, 1.8), PURPLE)] + marks(name, PURPLE))
        save("ico_select_" + name + "_fill", 24, 24, [(disc(12, 12, 11), PURPLE)] + marks(name, WHITE))
    small = lambda layers: [((lambda f: (lambda x, y: f(x * 1.5, y * 1.5)))(shape), colour) for shape, colour in layers]
    save("ico_accept_color", 16, 16, small([(disc(12, 12, 11), GREEN)] + marks("check", WHITE)))
    save("ico_decline_color", 16, 16, small([(disc(12, 12, 11), RED)] + marks("x", WHITE)))
    save("ico_tentative_color", 16, 16, small([(disc(12, 12, 11), ORANGE)] + marks("maybe", WHITE)))
    save("ico_tentative_off", 16, 16, small([(ring(12, 12, 10, 1.8), LIGHT_GREY)] + marks("maybe", LIGHT_GREY)))


def chooser_marks():
    """The information button of list rows (a ring with an "i") and the check mark of a chosen row."""
    for suffix, colour in (("", PURPLE), ("_press", PURPLE_DARK)):
        save("ico_info" + suffix, 22, 22, [(ring(11, 11, 9.5, 1.6), colour),
                                            (stroke([(11, 10), (11, 16)], 2), colour), (disc(11, 6.8, 1.3), colour)])
    save("ico_m_check", 16, 16, [(stroke([(2.5, 8.5), (6.5, 12.5), (13.5, 4)], 2), PURPLE)])


def meeting_buttons():
    """The event details screen's meeting buttons: a screen (a meeting link), a camera (the meeting
    product's link), a handset (dial in) and a clock (running late), each also greyed out."""
    screen = [lambda x, y: minus(rounded_rect(3, 4, 21, 16, 2), rounded_rect(5, 6, 19, 14, 1))(x, y),
              stroke([(12, 16), (12, 19)], 2), stroke([(8, 20), (16, 20)], 2)]
    camera = [rounded_rect(2, 7, 16, 17, 2), polygon([(16, 11), (22, 7.5), (22, 16.5), (16, 13)])]
    handset = [stroke([(7, 4), (5, 8), (7.5, 13.5), (11, 17.5), (16, 20), (20, 18)], 3)]
    clock = [ring(12, 12, 9, 2), stroke([(12, 7), (12, 12), (15.5, 14)], 2)]
    for name, shapes in (("ico_meeting", screen), ("ico_pln", camera), ("ico_call", handset), ("ico_late", clock)):
        save(name, 24, 24, [(shape, PURPLE) for shape in shapes])
        save(name + "_disabled", 24, 24, [(shape, LIGHT_GREY) for shape in shapes])


def sort_marks():
    """The sort button of the attachments browser's search bar: three bars growing downwards beside
    a downward arrow (normal, pressed, disabled)."""
    for suffix, colour in (("", PURPLE), ("_press", PURPLE_DARK), ("_disabled", LIGHT_GREY)):
        save("ico_sort" + suffix, 24, 24, [(stroke([(3, 6), (8, 6)], 2), colour),
                                           (stroke([(3, 12), (11, 12)], 2), colour),
                                           (stroke([(3, 18), (14, 18)], 2), colour),
                                           (stroke([(19, 4), (19, 19)], 2), colour),
                                           (stroke([(15.5, 15.5), (19, 19.5), (22.5, 15.5)], 2), colour)])


def browser_marks():
    """The share button of the document previews (a tray with an arrow leaving it upwards; normal and
    pressed), the empty selection circle of rows in select mode, the private mark of events (a
    padlock with its keyhole), and the badge of offline files drawn over a row's file icon (an arrow
    down to a line in a purple disc, ringed in white to stand out from the icon)."""
    for suffix, colour in (("", PURPLE), ("_press", PURPLE_DARK)):
        save("ico_share_ios" + suffix, 24, 24, [(stroke([(8.5, 9.5), (5, 9.5), (5, 21), (19, 21), (19, 9.5), (15.5, 9.5)], 1.8), colour),
                                                (stroke([(12, 2.5), (12, 14.5)], 1.8), colour),
                                                (stroke([(8, 6.5), (12, 2.5), (16, 6.5)], 1.8), colour)])
    save("ico_select", 24, 24, [(ring(12, 12, 10, 1.5), GREY)])
    save("ico_s_private", 16, 16, [(rounded_rect(2.5, 7, 13.5, 15, 1.5), GREY),
                                   (stroke([(5, 7), (5, 4.5), (8, 2), (11, 4.5), (11, 7)], 1.6), GREY),
                                   (disc(8, 10.2, 1.3), WHITE), (stroke([(8, 10.5), (8, 13)], 1), WHITE)])
    save("ico_offlinefile", 21, 19, [(disc(10.5, 9.5, 9.5), WHITE), (disc(10.5, 9.5, 8), PURPLE),
                                     (stroke([(10.5, 4.5), (10.5, 11.5)], 1.6), WHITE),
                                     (stroke([(7.5, 8.8), (10.5, 11.8), (13.5, 8.8)], 1.6), WHITE),
                                     (stroke([(7, 14.2), (14, 14.2)], 1.6), WHITE)])


def diagnostics_marks():
    """The diagnostics tool's bar items and rows: the back chevron, the add button (normal and
    pressed), the report list's disclosure chevron, the browser globe, the white send arrow of the
    mailing screens' send button, and the launch images (the tablet's background behind the test
    screen)."""
    save("ico_back", 13, 22, [(stroke([(10.5, 2.5), (2.5, 11), (10.5, 19.5)], 2.6), PURPLE)])
    for suffix, colour in (("", PURPLE), ("_press", PURPLE_DARK)):
        save("ico_plus" + suffix, 22, 22, [(stroke([(11, 3), (11, 19)], 2.2), colour),
                                           (stroke([(3, 11), (19, 11)], 2.2), colour)])
    save("icon_disclose", 8, 13, [(stroke([(1.5, 1.5), (6.5, 6.5), (1.5, 11.5)], 1.6), GREY)])
    meridian = lambda x, y: abs(math.hypot((x - 11) / 4.5, (y - 11) / 9.5) - 1) <= 0.09
    save("ico_browser", 22, 22, [(ring(11, 11, 9.5, 1.5), PURPLE), (meridian, PURPLE),
                                 (stroke([(1.5, 11), (20.5, 11)], 1.3), PURPLE),
                                 (stroke([(3.5, 6.5), (18.5, 6.5)], 1.1), PURPLE),
                                 (stroke([(3.5, 15.5), (18.5, 15.5)], 1.1), PURPLE)])
    save("ico_send", 20, 20, [(polygon([(1.5, 8.5), (18.5, 1.5), (11.5, 18.5), (9, 11)]), WHITE)])
    # The launch images (the tablet shows its own behind the test screen): a quiet vertical gradient
    # towards the tool's green, in pixels for each screen they are named for.
    for name, width, height in (("LaunchImage-700-Portrait~ipad.png", 768, 1024),
                                ("LaunchImage-700-Portrait@2x~ipad.png", 1536, 2048),
                                ("LaunchImage-700@2x.png", 640, 960),
                                ("LaunchImage-700-568h@2x.png", 640, 1136),
                                ("LaunchImage-800-667h@2x.png", 750, 1334),
                                ("LaunchImage-800-Portrait-736h@3x.png", 1242, 2208)):
        gradient(name, width, height, (0xF6, 0xF6, 0xF6), (0xDD, 0xE6, 0xC8))


def gradient(file_name, width, height, top, bottom):
    """A PNG file of a vertical gradient from `top` to `bottom` (opaque)."""
    rows = []
    for y in range(height):
        t = y / max(1, height - 1)
        pixel = bytes(round(a + (b - a) * t) for a, b in zip(top, bottom)) + b"\xff"
        rows.append(pixel * width)
    with open(file_name, "wb") as f:
        f.write(png(width, height, b"".join(rows)))


# ---- SVG drawings: the pictures the artwork table draws at their size in points (tints, where the
# table names one, recolour them whole).

def svg(name, width, height, body):
    """Writes "<name>.svg" of `width` x `height` points holding the elements of `body`."""
    with open(f"{name}.svg", "w") as f:
        f.write(f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
                f'viewBox="0 0 {width} {height}">\n{body}</svg>\n')


def hex_colour(colour):
    return "#%02X%02X%02X" % colour


def arc_path(cx, cy, r, start, sweep):
    """An SVG path of a circular arc from `start` turning by `sweep` (radians, clockwise on screen)."""
    x0, y0 = cx + r * math.cos(start), cy + r * math.sin(start)
    x1, y1 = cx + r * math.cos(start + sweep), cy + r * math.sin(start + sweep)
    large = 1 if sweep > math.pi else 0
    return f"M{x0:.3f},{y0:.3f} A{r},{r} 0 {large} 1 {x1:.3f},{y1:.3f}"


def svg_drawings():
    """The today button's calendar page (its day number goes over the empty part; drawn black, the
    table tints it), the success mark of the status views, the slide-out menu's grab tab, the month
    view's slider handle, the switch's bar (tinted by the switch) and knobs, the empty folder's tray
    and the empty message pane's envelope, the logo and the activation screen's name mark and
    background, the unread rights-management mark, the pattern tiles and dotted lines, the white and
    small spinner frames and the device calendars' theme swatches."""
    purple, light, grey = hex_colour(PURPLE), hex_colour(LIGHT_GREY), hex_colour(GREY)
    svg("ico_calendar", 26, 26,
        '<rect x="2.75" y="3.75" width="20.5" height="20.5" rx="2.5" fill="none" stroke="#000" stroke-width="1.5"/>\n'
        '<rect x="2" y="3" width="22" height="4" rx="2" fill="#000"/>\n'
        '<rect x="7" y="1" width="2" height="4" rx="1" fill="#000"/>\n'
        '<rect x="17" y="1" width="2" height="4" rx="1" fill="#000"/>\n')
    svg("ico_success", 48, 48,
        f'<circle cx="24" cy="24" r="23" fill="{hex_colour(GREEN)}"/>\n'
        '<path d="M13,25 L21,33 L36,16" fill="none" stroke="#FFF" stroke-width="5" '
        'stroke-linecap="round" stroke-linejoin="round"/>\n')
    # The grab tab is a slim handle at the screen's edge, no wider than the room the lists keep
    # before their first mark (the message rows' marks start 5 points in): floating over every
    # screen, it covers no row's text or icon; its frame still takes the 44-point touch.
    svg("grabTab", 5, 44,
        f'<rect x="0" y="2" width="5" height="40" rx="2.5" fill="{purple}"/>\n'
        '<rect x="2" y="14" width="1" height="16" rx="0.5" fill="#FFF"/>\n')
    svg("img_slider", 36, 5, f'<rect x="0" y="0" width="36" height="5" rx="2.5" fill="{light}"/>\n')
    svg("img_switch_on_bg", 51, 31, '<rect x="0" y="0" width="51" height="31" rx="15.5" fill="#000"/>\n')
    svg("img_switch_off", 31, 31,
        f'<circle cx="15.5" cy="15.5" r="13.5" fill="#FFF" stroke="{light}" stroke-width="1"/>\n')
    svg("img_switch_on", 31, 31,
        f'<circle cx="15.5" cy="15.5" r="13.5" fill="#FFF" stroke="{purple}" stroke-width="1"/>\n')
    svg("img_nomail", 80, 80,
        f'<path d="M10,44 L22,18 L58,18 L70,44 L70,64 L10,64 Z" fill="none" stroke="{light}" '
        'stroke-width="2.5" stroke-linejoin="round"/>\n'
        f'<path d="M10,44 L28,44 L32,52 L48,52 L52,44 L70,44" fill="none" stroke="{light}" '
        'stroke-width="2.5" stroke-linejoin="round"/>\n')
    envelope = (f'<rect x="10" y="20" width="60" height="40" rx="3" fill="none" stroke="{light}" stroke-width="2.5"/>\n'
                f'<path d="M12,23 L40,44 L68,23" fill="none" stroke="{light}" stroke-width="2.5" '
                'stroke-linejoin="round"/>\n')
    svg("img_mail_empty_state", 80, 80, envelope)

    def mark(side):
        u = side / 32.0
        return (f'<rect x="0" y="0" width="{side}" height="{side}" rx="{7 * u:g}" fill="{purple}"/>\n'
                f'<rect x="{6 * u:g}" y="{9 * u:g}" width="{20 * u:g}" height="{14 * u:g}" rx="{1.5 * u:g}" '
                f'fill="none" stroke="#FFF" stroke-width="{2 * u:g}"/>\n'
                f'<path d="M{7 * u:g},{10.5 * u:g} L{16 * u:g},{17 * u:g} L{25 * u:g},{10.5 * u:g}" fill="none" '
                f'stroke="#FFF" stroke-width="{2 * u:g}" stroke-linejoin="round"/>\n')
    svg("img_logo_tekumail", 32, 32, mark(32))
    svg("img_tekumail_zul_activationscreen", 64, 64, mark(64))
    # Stretched to the screen it is named for.
    with open("activation_background.svg", "w") as f:
        f.write('<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100" viewBox="0 0 100 100" '
                'preserveAspectRatio="none">\n<defs><linearGradient id="g" x1="0" y1="0" x2="0" y2="1">'
                '<stop offset="0" stop-color="#FFFFFF"/><stop offset="1" stop-color="#EFE4F9"/>'
                '</linearGradient></defs>\n<rect x="0" y="0" width="100" height="100" fill="url(#g)"/>\n</svg>\n')
    svg("ico_s_irm_unread", 16, 16,
        f'<rect x="2" y="1.5" width="9" height="13" rx="1" fill="#FFF" stroke="{purple}" stroke-width="1"/>\n'
        f'<path d="M4,5 L9,5 M4,8 L8,8" stroke="{purple}" stroke-width="1"/>\n'
        f'<rect x="7.5" y="9.5" width="7.5" height="6" rx="1" fill="{hex_colour(RED)}"/>\n'
        f'<path d="M9.3,9.5 L9.3,8 L11.25,6.5 L13.2,8 L13.2,9.5" fill="none" stroke="{hex_colour(RED)}" '
        'stroke-width="1.2"/>\n')
    # Tiles: diagonal stripes crossing the tile's corners so that they join up when repeated.
    for name, colour in (("img_pattern_purple", "#E1CBF4"), ("img_pattern_grey", "#DDDDDD")):
        svg(name, 8, 8, f'<path d="M-2,10 L10,-2 M-2,2 L2,-2 M6,10 L10,6" stroke="{colour}" stroke-width="2"/>\n')
    svg("img_dotted_pur", 8, 2, f'<rect x="0" y="0" width="4" height="2" fill="{purple}"/>\n')
    svg("img_dotted_line_contact", 320, 2,
        f'<path d="M0,1 L320,1" stroke="{light}" stroke-width="2" stroke-dasharray="2 2"/>\n')
    for name, height in (("img_header_bg", 64), ("img_header_bg-iOS6", 44), ("img_header_landscape_bg", 32)):
        svg(name, 1, height,
            '<defs><linearGradient id="g" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="#FFFFFF"/>'
            '<stop offset="1" stop-color="#F4F4F4"/></linearGradient></defs>\n'
            f'<rect x="0" y="0" width="1" height="{height}" fill="url(#g)"/>\n')
    # The spinner's four frames (as loading_gif1..4): white on dark, and small.
    for frame in range(4):
        start = frame * math.pi / 2
        svg(f"loading_gif{frame + 1}_wh", 20, 20,
            '<circle cx="10" cy="10" r="7" fill="none" stroke="#FFF" stroke-opacity="0.35" stroke-width="2.2"/>\n'
            f'<path d="{arc_path(10, 10, 7, start, 1.5 * math.pi)}" fill="none" stroke="#FFF" stroke-width="2.4" '
            'stroke-linecap="round"/>\n')
        svg(f"loading_gif{frame + 1}_s", 16, 16,
            f'<circle cx="8" cy="8" r="5.5" fill="none" stroke="{light}" stroke-width="1.8"/>\n'
            f'<path d="{arc_path(8, 8, 5.5, start, 1.5 * math.pi)}" fill="none" stroke="{purple}" stroke-width="2" '
            'stroke-linecap="round"/>\n')
    # The device calendars' themes (PersonalCalendarOverlayThemeManager's bar colours).
    for name, colour in (("red", "#F95B5D"), ("orange", "#FD894F"), ("yellow", "#F2CA40"), ("green", "#76D56C"),
                         ("blue", "#5CCCE6")):
        svg("picker_" + name, 24, 24, f'<circle cx="12" cy="12" r="12" fill="{colour}"/>\n')


if __name__ == "__main__":
    toolbar_icons()
    navigation_arrows()
    header_marks()
    security_marks()
    compose_marks()
    attachment_marks()
    compose_toolbar()
    event_marks()
    chooser_marks()
    meeting_buttons()
    sort_marks()
    browser_marks()
    diagnostics_marks()
    svg_drawings()

#!/usr/bin/env python3
"""Writes the PNG fixtures of the decoder's tests and, for each, what Pillow decodes from it.

    png_fixtures.py OUT_DIR          writes NAME.png and NAME.rgba for every good fixture and
                                     bad_NAME.png for every broken one
    png_fixtures.py --check OUT_DIR  asks pngcheck: every good fixture valid, every file of
                                     PNGCHECK_REJECTS invalid

NAME.rgba is 4 bytes of width and 4 of height (big-endian), then red, green, blue, alpha per
pixel as Pillow decodes the file, with the display's reductions: 16-bit samples by their high
byte and a grey image's tRNS ignored. Pillow writes the files it can; the rest (depths 2, 4 and
16, Adam7, one-byte IDAT chunks, every filter type) come from the small writer below, and are
still decoded by Pillow.
"""
import io
import os
import random
import struct
import subprocess
import sys
import zlib

from PIL import Image

ADAM7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]
CHANNELS = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def ihdr(w, h, depth, colour, interlace=0):
    return chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, depth, colour, 0, 0, interlace))


def pack_row(samples, depth):
    """A row of samples (already flattened by channel) as bytes."""
    if depth == 16:
        return b"".join(struct.pack(">H", s) for s in samples)
    if depth == 8:
        return bytes(samples)
    out, acc, bits = bytearray(), 0, 0
    for s in samples:
        acc = (acc << depth) | s
        bits += depth
        if bits == 8:
            out.append(acc)
            acc, bits = 0, 0
    if bits:
        out.append(acc << (8 - bits))
    return bytes(out)


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def filter_rows(rows, bpp, choose):
    """Filters each row with the type choose(y) gives; the first byte of each is the type."""
    out, prev = bytearray(), None
    for y, row in enumerate(rows):
        t = choose(y)
        f = bytearray([t])
        for i, x in enumerate(row):
            a = row[i - bpp] if i >= bpp else 0
            b = prev[i] if prev is not None else 0
            c = prev[i - bpp] if prev is not None and i >= bpp else 0
            pred = [0, a, b, (a + b) // 2, paeth(a, b, c)][t]
            f.append((x - pred) & 0xFF)
        out += f
        prev = row
    return bytes(out)


def raw_image(pixels, w, h, depth, colour, interlace, choose):
    """pixels[y][x] is a tuple of samples; the unpacked, filtered image data."""
    ch = CHANNELS[colour]
    bpp = max(1, ch * depth // 8)
    if not interlace:
        rows = [pack_row([s for px in pixels[y] for s in px], depth) for y in range(h)]
        return filter_rows(rows, bpp, choose)
    data = b""
    for x0, y0, dx, dy in ADAM7:
        xs, ys = range(x0, w, dx), range(y0, h, dy)
        if not xs or not ys:
            continue
        rows = [pack_row([s for x in xs for s in pixels[y][x]], depth) for y in ys]
        data += filter_rows(rows, bpp, choose)
    return data


def write_png(pixels, w, h, depth, colour, interlace=0, palette=None, trns=None, idat_size=None,
              choose=lambda y: y % 5, extra=b""):
    raw = raw_image(pixels, w, h, depth, colour, interlace, choose) + extra
    z = zlib.compress(raw, 9)
    out = b"\x89PNG\r\n\x1a\n" + ihdr(w, h, depth, colour, interlace)
    if palette is not None:
        out += chunk(b"PLTE", bytes(c for rgb in palette for c in rgb))
    if trns is not None:
        out += chunk(b"tRNS", trns)
    step = idat_size or len(z)
    for i in range(0, len(z), step):
        out += chunk(b"IDAT", z[i:i + step])
    return out + chunk(b"IEND", b"")


def pillow_png(im, **kw):
    b = io.BytesIO()
    im.save(b, "PNG", **kw)
    return b.getvalue()


def expected(png, grey16=False):
    """What Pillow decodes, as the display reduces it."""
    im = Image.open(io.BytesIO(png))
    im.load()
    w, h = im.size
    if grey16 or im.mode in ("I", "I;16", "I;16B"):
        vals = [v >> 8 for v in im.getdata()]
        rgba = [(v, v, v, 255) for v in vals]
    else:
        if im.mode in ("L", "LA", "1") and "transparency" in im.info:
            del im.info["transparency"]
        rgba = list(im.convert("RGBA").getdata())
    return struct.pack(">II", w, h) + bytes(c for px in rgba for c in px)


def grid(w, h, fn):
    return [[fn(x, y) for x in range(w)] for y in range(h)]


def good_fixtures():
    rnd = random.Random(29)
    r8 = lambda: rnd.randrange(256)  # noqa: E731
    f = {}
    f["grey1_1x1"] = write_png([[(1,)]], 1, 1, 1, 0)
    for depth in (1, 2, 4):
        f["grey%d" % depth] = write_png(grid(5, 3, lambda x, y: (rnd.randrange(1 << depth),)), 5, 3, depth, 0)
    im = Image.new("L", (7, 5))
    im.putdata([r8() for _ in range(35)])
    f["grey8"] = pillow_png(im)
    f["grey16"] = write_png(grid(4, 3, lambda x, y: (rnd.randrange(65536),)), 4, 3, 16, 0)
    im = Image.new("RGB", (9, 7))
    im.putdata([(r8(), r8(), r8()) for _ in range(63)])
    f["rgb8"] = pillow_png(im)
    f["rgb8_split"] = None  # below, from rgb8's own chunks
    f["rgb16"] = write_png(grid(5, 4, lambda x, y: tuple(rnd.randrange(65536) for _ in range(3))), 5, 4, 16, 2)
    im = Image.new("RGBA", (6, 6))
    im.putdata([(r8(), r8(), r8(), rnd.choice([0, 40, 80, 81, 200, 255])) for _ in range(36)])
    f["rgba8"] = pillow_png(im)
    f["rgba16"] = write_png(grid(3, 3, lambda x, y: tuple(rnd.randrange(65536) for _ in range(4))), 3, 3, 16, 6)
    im = Image.new("LA", (5, 4))
    im.putdata([(r8(), rnd.choice([0, 255, 90])) for _ in range(20)])
    f["la8"] = pillow_png(im)
    for depth in (1, 2, 4, 8):
        n = 1 << depth
        pal = [(r8(), r8(), r8()) for _ in range(min(n, 20))]
        f["pal%d" % depth] = write_png(grid(7, 3, lambda x, y: (rnd.randrange(len(pal)),)), 7, 3, depth, 3,
                                       palette=pal)
    # Index 2 transparent through tRNS, written by Pillow.
    im = Image.new("P", (4, 4))
    im.putpalette([0, 0, 0, 255, 255, 255, 200, 10, 10, 10, 200, 10])
    im.putdata([(x + y) % 4 for y in range(4) for x in range(4)])
    f["pal_trns"] = pillow_png(im, transparency=2)
    # Partial alpha on several entries, fewer tRNS bytes than entries.
    pal = [(0, 0, 0), (255, 255, 255), (90, 90, 90), (10, 20, 30)]
    f["pal_trns_partial"] = write_png(grid(4, 2, lambda x, y: ((x + y) % 4,)), 4, 2, 2, 3, palette=pal,
                                      trns=bytes([255, 81, 80]))
    # A colour key, written by Pillow.
    im = Image.new("RGB", (5, 5))
    im.putdata([(10, 20, 30) if (x * y) % 3 == 0 else (r8(), r8(), r8()) for y in range(5) for x in range(5)])
    f["rgb_key"] = pillow_png(im, transparency=(10, 20, 30))
    # Adam7 with its plain twin; 3 x 3 leaves passes partly empty.
    px = grid(3, 3, lambda x, y: (r8(),))
    f["grey8_3x3"] = write_png(px, 3, 3, 8, 0)
    f["grey8_3x3_adam7"] = write_png(px, 3, 3, 8, 0, interlace=1)
    px = grid(11, 9, lambda x, y: (r8(), r8(), r8(), r8()))
    f["rgba8_11x9"] = write_png(px, 11, 9, 8, 6)
    f["rgba8_11x9_adam7"] = write_png(px, 11, 9, 8, 6, interlace=1)
    px = grid(10, 6, lambda x, y: (rnd.randrange(4),))
    f["grey2_10x6_adam7"] = write_png(px, 10, 6, 2, 0, interlace=1)
    # One filter type for the whole image, each of the five.
    px = grid(6, 4, lambda x, y: (r8(), r8(), r8()))
    for t in range(5):
        f["rgb8_filter%d" % t] = write_png(px, 6, 4, 8, 2, choose=lambda y, t=t: t)
    # Paeth over few distinct values, where its ties (left before above before upper left) decide.
    px = grid(16, 16, lambda x, y: (rnd.choice([0, 64, 128, 192]),))
    f["grey8_paeth_ties"] = write_png(px, 16, 16, 8, 0, choose=lambda y: 4)
    px = grid(12, 12, lambda x, y: (rnd.choice([0, 1, 2]),))
    f["grey2_paeth_ties"] = write_png(px, 12, 12, 2, 0, choose=lambda y: 4)
    # Inflated data longer than the image: the rest is ignored.
    px = grid(4, 2, lambda x, y: (r8(),))
    f["grey8_extra"] = write_png(px, 4, 2, 8, 0, extra=b"\x00" * 9)
    # An ancillary chunk the decoder skips, before and after the image data.
    base = write_png(px, 4, 2, 8, 0)
    text = chunk(b"tEXt", b"Comment\x00fixture")
    f["grey8_text"] = base[:33] + text + base[33:-12] + text + base[-12:]
    # rgb8 again, its image data in one-byte IDAT chunks.
    f["rgb8_split"] = resplit(f["rgb8"], 1)
    return f


def chunks_of(png):
    out, i = [], 8
    while i < len(png):
        n = struct.unpack(">I", png[i:i + 4])[0]
        out.append((png[i + 4:i + 8], png[i + 8:i + 8 + n]))
        i += 12 + n
    return out


def resplit(png, size):
    parts = chunks_of(png)
    data = b"".join(d for k, d in parts if k == b"IDAT")
    out = b"\x89PNG\r\n\x1a\n"
    done = False
    for k, d in parts:
        if k == b"IDAT":
            if not done:
                for i in range(0, len(data), size):
                    out += chunk(b"IDAT", data[i:i + size])
                done = True
        else:
            out += chunk(k, d)
    return out


# Broken files pngcheck must call invalid (and the decoder must refuse).
PNGCHECK_REJECTS = ["bad_crc", "bad_second_ihdr", "bad_plte_770", "bad_palette_without_plte", "bad_cut",
                    "bad_width_0", "bad_width_2g", "bad_signature", "bad_chunk_past_end"]


def bad_fixtures(good):
    base = write_png(grid(4, 3, lambda x, y: ((x + y) % 4,)), 4, 3, 2, 3, palette=[(0, 0, 0), (255, 0, 0),
                                                                                  (0, 255, 0), (9, 9, 9)])
    parts = chunks_of(base)
    f = {}
    b = bytearray(base)
    b[45] ^= 0x01  # a palette byte: only the CRC tells
    f["bad_crc"] = bytes(b)
    f["bad_second_ihdr"] = base[:33] + ihdr(4, 3, 2, 3) + base[33:]
    f["bad_plte_770"] = base[:33] + chunk(b"PLTE", bytes(770)) + b"".join(
        chunk(k, d) for k, d in parts[2:])
    f["bad_palette_without_plte"] = base[:33] + b"".join(chunk(k, d) for k, d in parts if k in (b"IDAT", b"IEND"))
    f["bad_cut"] = base[:len(base) - 20]
    f["bad_width_0"] = b"\x89PNG\r\n\x1a\n" + ihdr(0, 3, 8, 0) + base[33 + 0:]
    f["bad_width_2g"] = b"\x89PNG\r\n\x1a\n" + ihdr(1 << 31, 3, 8, 0) + base[33:]
    f["bad_signature"] = b"\x89PNG\r\n\x1a\x0a"[:7] + b"\x00" + base[8:]
    # A chunk whose length runs past the file's end, with the file ending right after it.
    f["bad_chunk_past_end"] = base[:33] + struct.pack(">I", 1000) + b"tEXt" + b"abc"
    # Data ending before the image is full (pngcheck cannot tell: the decoder must).
    px = grid(4, 4, lambda x, y: (x * 60,))
    full = write_png(px, 4, 4, 8, 0)
    short = zlib.compress(raw_image(px, 4, 4, 8, 0, 0, lambda y: 0)[:-3], 9)
    f["bad_short_data"] = full[:33] + chunk(b"IDAT", short) + chunk(b"IEND", b"")
    # Valid PNG files the handset refuses by size.
    f["bad_size_255"] = write_png(grid(255, 1, lambda x, y: (0,)), 255, 1, 1, 0)
    f["bad_size_100000"] = b"\x89PNG\r\n\x1a\n" + ihdr(100000, 100000, 1, 0) + chunk(
        b"IDAT", zlib.compress(b"\x00" * 64)) + chunk(b"IEND", b"")
    return f


def main():
    if sys.argv[1] == "--check":
        out = sys.argv[2]
        names = sorted(n[:-4] for n in os.listdir(out) if n.endswith(".png"))
        failures = []
        for n in names:
            rc = subprocess.run(["pngcheck", "-q", os.path.join(out, n + ".png")], capture_output=True).returncode
            valid = rc == 0
            if not n.startswith("bad_") and not valid:
                failures.append("pngcheck calls %s invalid" % n)
            if n in PNGCHECK_REJECTS and valid:
                failures.append("pngcheck calls %s valid" % n)
        for r in PNGCHECK_REJECTS:
            if r not in names:
                failures.append("no fixture " + r)
        print("\n".join(failures) or "%d fixtures as pngcheck sees them" % len(names))
        return 1 if failures else 0
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    good = good_fixtures()
    for name, png in good.items():
        with open(os.path.join(out, name + ".png"), "wb") as fh:
            fh.write(png)
        with open(os.path.join(out, name + ".rgba"), "wb") as fh:
            fh.write(expected(png, grey16=name == "grey16"))
    for name, png in bad_fixtures(good).items():
        with open(os.path.join(out, name + ".png"), "wb") as fh:
            fh.write(png)
    return 0


if __name__ == "__main__":
    sys.exit(main())

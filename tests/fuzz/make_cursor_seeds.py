#!/usr/bin/env python3
"""Writes the seed corpus of the cursor fuzz entry: small good cursors of every kind the
reader takes, and damaged ones that must be refused. Run from anywhere; it writes next to
itself into corpus/cursor/. The project's own cursors are copied in from skins/cursors/."""
import os
import shutil
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "corpus", "cursor")
SKINS = os.path.join(HERE, "..", "..", "skins", "cursors")


def dib(w, h, bpp, palette, pixels, mask, clr_used=None, header=40, compression=0):
    """pixels and mask are top row first; pixels are palette indices or (r, g, b, a)."""
    if clr_used is None:
        clr_used = len(palette) if bpp <= 8 else 0
    b = struct.pack("<IiiHHIIiiII", header, w, h * 2, 1, bpp, compression, 0, 0, 0, clr_used, 0)
    b += b"\0" * (header - 40) if header >= 40 else b""
    for r, g, bl in palette:
        b += bytes((bl, g, r, 0))
    stride = (w * bpp + 31) // 32 * 4
    for y in reversed(range(h)):
        row = bytearray(stride)
        for x in range(w):
            p = pixels[y * w + x]
            if bpp == 1:
                row[x // 8] |= (p & 1) << (7 - x % 8)
            elif bpp == 4:
                row[x // 2] |= (p & 15) << (0 if x % 2 else 4)
            elif bpp == 8:
                row[x] = p
            elif bpp == 24:
                row[x * 3:x * 3 + 3] = bytes((p[2], p[1], p[0]))
            else:
                row[x * 4:x * 4 + 4] = bytes((p[2], p[1], p[0], p[3]))
        b += bytes(row)
    mstride = (w + 31) // 32 * 4
    for y in reversed(range(h)):
        row = bytearray(mstride)
        for x in range(w):
            if mask[y * w + x]:
                row[x // 8] |= 1 << (7 - x % 8)
        b += bytes(row)
    return b


def png_chunk(tag, body):
    return struct.pack(">I", len(body)) + tag + body + struct.pack(">I", zlib.crc32(tag + body))


def png(w, h, rgba, ihdr_size=None, before=b"", after=b"", last_filter=0):
    """before/after: extra chunks around the pixels; last_filter: the last row's filter byte."""
    iw, ih = ihdr_size or (w, h)
    raw = b"".join(bytes((last_filter if y == h - 1 else 0,)) + bytes(v for px in rgba[y * w:(y + 1) * w] for v in px)
                   for y in range(h))
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", struct.pack(">IIBBBBB", iw, ih, 8, 6, 0, 0, 0)) + before +
            png_chunk(b"IDAT", zlib.compress(raw)) + after + png_chunk(b"IEND", b""))


def icondir(entries, kind=2):
    """entries: (image bytes, w, h, hot x, hot y); offsets follow the directory."""
    b = struct.pack("<HHH", 0, kind, len(entries))
    offset = 6 + 16 * len(entries)
    for img, w, h, hx, hy in entries:
        b += struct.pack("<BBBBHHII", w & 255, h & 255, 0, 0, hx, hy, len(img), offset)
        offset += len(img)
    return b + b"".join(e[0] for e in entries)


def chunk(tag, body):
    return tag + struct.pack("<I", len(body)) + body + (b"\0" if len(body) % 2 else b"")


def lst(kind, body):
    return chunk(b"LIST", kind + body)


def riff(body, form=b"ACON"):
    return b"RIFF" + struct.pack("<I", 4 + len(body)) + form + body


def anih(frames, steps, jiffies, flags=1):
    return chunk(b"anih", struct.pack("<9I", 36, frames, steps, 0, 0, 0, 0, jiffies, flags))


def dwords(*values):
    return struct.pack("<%dI" % len(values), *values)


def arrow(w, h):
    """A little arrow: 1 inside, 0 outside."""
    return [1 if x <= y and x + y < h + w // 2 else 0 for y in range(h) for x in range(w)]


def solid(colour, side=8, hx=0, hy=0):
    px = [colour + (255,)] * (side * side)
    return icondir([(dib(side, side, 32, [], px, [0] * (side * side)), side, side, hx, hy)])


def main():
    os.makedirs(OUT, exist_ok=True)
    # Only this script's own seeds are replaced; inputs the fuzzer found stay.
    for name in os.listdir(OUT):
        if name.startswith(("good_", "bad_")):
            os.remove(os.path.join(OUT, name))
    seeds = {}

    shape = arrow(16, 16)
    mask = [1 - v for v in shape]
    seeds["good_1bpp.cur"] = icondir([(dib(16, 16, 1, [(0, 0, 0), (255, 255, 255)], shape, mask), 16, 16, 0, 0)])
    seeds["good_4bpp_odd_width.cur"] = icondir([(dib(7, 5, 4, [(i * 16, 255 - i * 16, 128) for i in range(16)],
                                                    [(x + y) % 16 for y in range(5) for x in range(7)],
                                                    [0] * 35), 7, 5, 3, 2)])
    seeds["good_8bpp_short_palette.cur"] = icondir([(dib(9, 9, 8, [(200, 0, 0), (0, 0, 200), (0, 0, 0)],
                                                        [(x * y) % 3 for y in range(9) for x in range(9)],
                                                        [(x + y) % 5 == 0 for y in range(9) for x in range(9)]),
                                                    9, 9, 4, 4)])
    seeds["good_24bpp.cur"] = icondir([(dib(5, 3, 24, [], [(x * 50, y * 80, 90) for y in range(3) for x in range(5)],
                                            [0, 1] * 7 + [0]), 5, 3, 1, 1)])
    rgba = [(40, 90, 220, (x * 16) & 255) for y in range(16) for x in range(16)]
    seeds["good_32bpp_alpha.cur"] = icondir([(dib(16, 16, 32, [], rgba, [0] * 256), 16, 16, 8, 8)])
    seeds["good_png.cur"] = icondir([(png(12, 12, [(30, 60, 200, 255 if x > y else 0)
                                                   for y in range(12) for x in range(12)]), 12, 12, 11, 0)])
    seeds["good_icon_two_sizes.ico"] = icondir([(solid((200, 0, 0), 16)[22:], 16, 16, 1, 32),
                                                (solid((0, 0, 200), 32)[22:], 32, 32, 1, 32)], kind=1)
    frames = lst(b"fram", chunk(b"icon", solid((255, 0, 0))) + chunk(b"icon", solid((0, 255, 0))) +
                 chunk(b"icon", solid((0, 0, 255))))
    seeds["good_plain.ani"] = riff(anih(3, 3, 10) + frames)
    seeds["good_rate_seq.ani"] = riff(lst(b"INFO", chunk(b"INAM", b"Seed") + chunk(b"IART", b"Odd")) +
                                      anih(3, 5, 10) + chunk(b"rate", dwords(6, 6, 12, 3, 1)) +
                                      chunk(b"seq ", dwords(0, 1, 2, 1, 0)) + frames)
    for name in ("cursor.cur", "cursor_small.cur", "cursorwww.ani"):
        path = os.path.join(SKINS, name)
        if os.path.exists(path):
            with open(path, "rb") as f:
                seeds["good_project_" + name] = f.read()

    good = seeds["good_8bpp_short_palette.cur"]
    seeds["bad_empty.cur"] = b""
    seeds["bad_truncated_header.cur"] = good[:5]
    seeds["bad_truncated_directory.cur"] = good[:14]
    seeds["bad_truncated_pixels.cur"] = good[:-7]
    seeds["bad_garbage.cur"] = bytes((i * 131 + 7) & 255 for i in range(300))
    seeds["bad_huge_dimensions.cur"] = good[:22 + 4] + struct.pack("<ii", 100000, 200000) + good[22 + 12:]
    seeds["bad_offset_past_end.cur"] = good[:18] + struct.pack("<I", 0x7ffffff0) + good[22:]
    seeds["bad_offset_wraps.cur"] = good[:14] + struct.pack("<II", 0x40, 0xffffffe0) + good[22:]
    seeds["bad_entry_count.cur"] = good[:4] + struct.pack("<H", 65535) + good[6:]
    seeds["bad_palette_count.cur"] = good[:22 + 32] + struct.pack("<I", 0xffffffff) + good[22 + 36:]
    seeds["bad_png_huge.cur"] = icondir([(png(4, 4, [(0, 0, 0, 255)] * 16, ihdr_size=(1 << 30, 1 << 30)), 4, 4, 0, 0)])
    seeds["bad_rle.cur"] = icondir([(dib(4, 4, 8, [(0, 0, 0)], [0] * 16, [0] * 16, compression=1), 4, 4, 0, 0)])
    seeds["bad_no_anih.ani"] = riff(frames)
    seeds["bad_zero_frames.ani"] = riff(anih(0, 0, 10) + lst(b"fram", b""))
    seeds["bad_absurd_counts.ani"] = riff(anih(0xffffffff, 0xfffffff0, 0xffffffff) + chunk(b"seq ", dwords(0)) + frames)
    seeds["bad_seq_out_of_range.ani"] = riff(anih(3, 2, 10) + chunk(b"seq ", dwords(0, 3)) + frames)
    seeds["bad_rate_short.ani"] = riff(anih(3, 3, 10) + chunk(b"rate", dwords(6)) + frames)
    seeds["bad_chunk_past_end.ani"] = riff(anih(3, 3, 10) + frames)[:-30]
    nested = chunk(b"icon", solid((1, 2, 3)))
    for _ in range(2000):
        nested = lst(b"fram", nested)
    seeds["bad_nested_lists.ani"] = riff(anih(1, 1, 10) + nested)
    seeds["bad_many_empty_lists.ani"] = riff(anih(1, 1, 10) + lst(b"fram", b"") * 5000)
    seeds["bad_riff_size_huge.ani"] = b"RIFF" + struct.pack("<I", 0xffffffff) + b"ACON" + anih(1, 1, 1)[:20]
    seeds["bad_riff_size_zero.ani"] = b"RIFF" + struct.pack("<I", 0) + b"ACONa" + b"\0" * 7
    # Side chunks around the pixels: read, and never handed to the decoder.
    zeros = zlib.compress(b"\0" * (1 << 20), 9)
    side = (png_chunk(b"iCCP", b"icc\0\0" + zeros) + png_chunk(b"zTXt", b"Comment\0\0" + zeros) +
            png_chunk(b"tEXt", b"Title\0seed") + png_chunk(b"gAMA", struct.pack(">I", 45455)))
    pixels = [(30, 60, 200, 255 if x > y else 0) for y in range(12) for x in range(12)]
    seeds["good_png_side_chunks.cur"] = icondir([(png(12, 12, pixels, before=side,
                                                      after=png_chunk(b"iTXt", b"A\0\1\0\0\0" + zeros)),
                                                  12, 12, 2, 2)])
    seeds["bad_png_unknown_critical.cur"] = icondir([(png(12, 12, pixels, before=png_chunk(b"XYZW", b"x")),
                                                      12, 12, 0, 0)])
    # Every picture fails at its last row; several entries point at one picture.
    late = png(16, 16, [(9, 9, 9, 255)] * 256, last_filter=7)
    directory = struct.pack("<HHH", 0, 2, 8) + b"".join(
        struct.pack("<BBBBHHII", 16, 16, 0, 0, 0, 0, len(late), 6 + 16 * 8) for _ in range(8)) + late
    seeds["bad_late_failing.ani"] = riff(anih(4, 4, 10) + lst(b"fram", chunk(b"icon", directory) * 4))
    seeds["bad_icon_is_ani.ani"] = riff(anih(1, 1, 10) + lst(b"fram", chunk(b"icon", seeds["good_plain.ani"])))

    for name, data in seeds.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)
    print("%d seeds in %s" % (len(seeds), OUT))


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Writes the seed corpora of the MIDI and RIFF (WAV, AVI) fuzz entries: small good files
of the shapes the readers take and damaged ones. Writes next to itself into corpus/midi/
and corpus/riff/."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def vlq(v):
    out = [v & 0x7F]
    v >>= 7
    while v:
        out.insert(0, 0x80 | (v & 0x7F))
        v >>= 7
    return bytes(out)


def ev(delta, data):
    return vlq(delta) + data


def tempo(delta, us):
    return ev(delta, b"\xff\x51\x03" + us.to_bytes(3, "big"))


EOT = b"\xff\x2f\x00"


def smf(fmt, division, tracks):
    b = b"MThd" + struct.pack(">IHHH", 6, fmt, len(tracks), division)
    for t in tracks:
        b += b"MTrk" + struct.pack(">I", len(t)) + t
    return b


def chunk(fcc, data):
    return fcc + struct.pack("<I", len(data)) + data + (b"\0" if len(data) & 1 else b"")


def riff(kind, chunks):
    body = kind + b"".join(chunks)
    return b"RIFF" + struct.pack("<I", len(body)) + body


def midi_seeds():
    note = ev(0, b"\xc0\x00") + ev(0, b"\x90\x3c\x64") + ev(96, b"\x80\x3c\x40")
    type1 = smf(1, 96, [tempo(0, 500000) + ev(0, EOT), tempo(96, 125000) + ev(0, EOT), note + ev(96, EOT)])
    return {
        "type0.mid": smf(0, 96, [tempo(0, 250000) + note + tempo(0, 400000) + ev(10, EOT)]),
        "type1.mid": type1,
        "running_status.mid": smf(0, 480, [ev(0, b"\x90\x3c\x64") + ev(10, b"\x3e\x64") + ev(10, b"\x3c\x00") + ev(0, EOT)]),
        "sysex_meta.mid": smf(0, 96, [ev(0, b"\xf0\x05\x7e\x7f\x09\x01\xf7") + ev(0, b"\xff\x03\x04name") + note + ev(0, EOT)]),
        "smpte.mid": smf(0, 0xE728, [note + ev(0, EOT)]),
        "rmid.mid": riff(b"RMID", [chunk(b"data", type1)]),
        "truncated.mid": type1[:-7],
        "long_claim.mid": type1[:18] + b"\x7f\xff\xff\xff" + type1[22:],
        "no_eot.mid": smf(0, 96, [note]),
        "huge_delta.mid": smf(0, 1, [tempo(0, 0xFFFFFF) + ev(0x0FFFFFFF, b"\x90\x3c\x64") + ev(0x0FFFFFFF, EOT)]),
    }


def fmt(tag, ch, rate, avg, align, bits, extra=None):
    b = struct.pack("<HHIIHH", tag, ch, rate, avg, align, bits)
    return b if extra is None else b + struct.pack("<H", len(extra)) + extra


def strh_vids(frames):
    return b"vids" + b"\0" * 4 + struct.pack("<IHHIIIIIIIIhhhh", 0, 0, 0, 0, 1, 25, 0, frames, 0, 0xFFFFFFFF, 0, 0, 0, 8, 8)


def avi(bits, comp, extra=b""):
    strf = struct.pack("<IiiHHIIiiII", 40, 8, 8, 1, bits, comp, 0, 0, 0, 0, 0) + extra
    hdrl = chunk(b"LIST", b"hdrl" + chunk(b"avih", b"\0" * 56) + chunk(b"LIST", b"strl" + chunk(b"strh", strh_vids(2)) + chunk(b"strf", strf)))
    frame = b"\x1f\x00" * 64
    movi = chunk(b"LIST", b"movi" + chunk(b"00db", frame) * 2)
    return riff(b"AVI ", [hdrl, movi])


def riff_seeds():
    u8 = fmt(1, 1, 11025, 11025, 1, 8)
    ima = fmt(0x11, 1, 22050, 11100, 256, 4, struct.pack("<H", 505))
    return {
        "odd_u8.wav": riff(b"WAVE", [chunk(b"fmt ", u8), chunk(b"data", bytes(range(101)))]),
        "data_first.wav": riff(b"WAVE", [chunk(b"LIST", b"INFO"), chunk(b"data", b"\x80" * 10), chunk(b"fmt ", u8)]),
        "ima.wav": riff(b"WAVE", [chunk(b"fmt ", ima), chunk(b"fact", struct.pack("<I", 700)), chunk(b"data", b"\0" * 512)]),
        "extensible.wav": riff(b"WAVE", [chunk(b"fmt ", fmt(0xFFFE, 2, 44100, 176400, 4, 16, struct.pack("<HI", 16, 3) + b"\x01\x00" + b"\0" * 14)), chunk(b"data", b"\0" * 16)]),
        "data_to_end.wav": riff(b"WAVE", [chunk(b"fmt ", u8)]) + b"data\0\0\0\0" + b"\x80" * 33,
        "no_pad.wav": riff(b"WAVE", [chunk(b"fmt ", u8)]) + b"data\x03\0\0\0abc" + chunk(b"LIST", b"INFO"),
        "rgb16.avi": avi(16, 0),
        "rgb565.avi": avi(16, 3, struct.pack("<III", 0xF800, 0x07E0, 0x001F)),
        "truncated.avi": avi(16, 0)[:90],
    }


for folder, seeds in (("midi", midi_seeds()), ("riff", riff_seeds())):
    out = os.path.join(HERE, "corpus", folder)
    os.makedirs(out, exist_ok=True)
    for name, data in seeds.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)

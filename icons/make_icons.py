#!/usr/bin/env python3
"""Writes the application's icons into the directory given as the only
argument: one opaque colour, #10A37F, at every size, so nothing binary is
drawn by hand.

  32x32.png, 128x128.png, 128x128@2x.png (256 px), icon.png (512 px),
  icon.ico (PNG entries 16-256 px), icon.icns (PNG entries 16-512 px)
"""
import os
import struct
import sys
import zlib

COLOUR = (0x10, 0xA3, 0x7F, 0xFF)


def png(side):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    row = b"\x00" + bytes(COLOUR) * side  # filter type 0, then the pixels
    header = struct.pack(">IIBBBBB", side, side, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(row * side, 9)) + chunk(b"IEND", b""))


def ico(sides):
    images = [png(s) for s in sides]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for side, data in zip(sides, images):
        dim = side if side < 256 else 0  # 0 stands for 256
        out += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return out + b"".join(images)


def icns(entries):
    body = b"".join(kind + struct.pack(">I", 8 + len(data)) + data
                    for kind, data in ((k, png(s)) for k, s in entries))
    return b"icns" + struct.pack(">I", 8 + len(body)) + body


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    files = {
        "32x32.png": png(32),
        "128x128.png": png(128),
        "128x128@2x.png": png(256),
        "icon.png": png(512),
        "icon.ico": ico([16, 32, 48, 256]),
        "icon.icns": icns([(b"icp4", 16), (b"icp5", 32), (b"ic07", 128),
                           (b"ic08", 256), (b"ic09", 512)]),
    }
    for name, data in files.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()

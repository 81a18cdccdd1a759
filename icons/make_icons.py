#!/usr/bin/env python3
"""Writes the application's icons into a directory:

  make_icons.py OUT_DIR GLYPH_SVG RSVG_CONVERT MENU_SIDE... [--program SIDE...]

Every picture is the glyph drawn by rsvg-convert at its own size:
  32x32.png, the window icon, and icon.png (512 px), the tray picture;
  sizes/NxN.png at each program SIDE, the other sizes the program packs
  for the window's icon list and the tray;
  hicolor/NxN.png for the menu at each MENU_SIDE, 128x128.png,
  128x128@2x.png (256 px), icon.ico (PNG entries 16-256 px),
  icon.icns (PNG entries 16-512 px)
"""
import os
import struct
import subprocess
import sys

PACKAGE_SIDES = (16, 32, 48, 128, 256, 512)  # of the .ico, .icns and 128x128 files

def glyph(svg, rsvg_convert, sides):
    """The glyph as PNG bytes, by side."""
    return {side: subprocess.run([rsvg_convert, "--width", str(side), "--height", str(side),
                                  "--keep-aspect-ratio", svg],
                                 check=True, stdout=subprocess.PIPE).stdout
            for side in sorted(set(sides))}


def ico(images_by_side, sides):
    images = [images_by_side[s] for s in sides]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for side, data in zip(sides, images):
        dim = side if side < 256 else 0  # 0 stands for 256
        out += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return out + b"".join(images)


def icns(images_by_side, entries):
    body = b"".join(kind + struct.pack(">I", 8 + len(data)) + data
                    for kind, data in ((k, images_by_side[s]) for k, s in entries))
    return b"icns" + struct.pack(">I", 8 + len(body)) + body


def main():
    out, svg, rsvg_convert = sys.argv[1:4]
    sides = sys.argv[4:]
    program = sides.index("--program") if "--program" in sides else len(sides)
    menu_sides = [int(side) for side in sides[:program]]
    program_sides = [int(side) for side in sides[program + 1:]]
    for folder in ("hicolor", "sizes"):
        os.makedirs(os.path.join(out, folder), exist_ok=True)
    drawn = glyph(svg, rsvg_convert, menu_sides + program_sides + list(PACKAGE_SIDES))
    files = {
        "32x32.png": drawn[32],
        "icon.png": drawn[512],
        "128x128.png": drawn[128],
        "128x128@2x.png": drawn[256],
        "icon.ico": ico(drawn, [16, 32, 48, 256]),
        "icon.icns": icns(drawn, [(b"icp4", 16), (b"icp5", 32), (b"ic07", 128),
                                  (b"ic08", 256), (b"ic09", 512)]),
    }
    files.update({f"hicolor/{side}x{side}.png": drawn[side] for side in menu_sides})
    files.update({f"sizes/{side}x{side}.png": drawn[side] for side in program_sides})
    for name, data in files.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Makes docs/scaling.png, the picture of docs/Scaling.md, with dibtool.

Usage: scripts/make-scaling-picture.py path/to/dibtool [out.png]

Two sources are written as 32-bit BMP files: a 16 x 16 icon (a red disc with soft, transparent edges
on transparent black, so a filter that mixes straight colours shows dark or light fringes) and a
400 x 120 pattern of one-pixel lines. The icon is enlarged 6 times with nearest and with smooth
sampling, and (for comparison, computed here) with bilinear weights applied to straight colours; the
pattern is shrunk to 30 % with nearest and with smooth sampling. Everything is composited over a
checkerboard so transparency shows.
"""
import os
import struct
import subprocess
import sys
import tempfile


def write_bmp(path, w, h, pixels):  # pixels[y][x] = (b, g, r, a), top row first
    rows = b"".join(bytes(c for p in pixels[y] for c in p) for y in reversed(range(h)))
    header = struct.pack("<2sIHHI", b"BM", 54 + len(rows), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 32, 0, len(rows), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + rows)


def icon():
    px = []
    for y in range(16):
        row = []
        for x in range(16):
            d = ((x - 7.5) ** 2 + (y - 7.5) ** 2) ** 0.5
            a = max(0.0, min(1.0, 6.5 - d))
            row.append((40, 40, 230, round(255 * a)) if a > 0 else (0, 0, 0, 0))
        px.append(row)
    return px


def straight_bilinear(src, w, h, f):
    """Bilinear on straight (not premultiplied) colours, the usual mistake, for the comparison only."""
    out = []
    for y in range(h * f):
        row = []
        v = min(max((y + 0.5) / f - 0.5, 0), h - 1)
        y0 = int(v)
        y1 = min(y0 + 1, h - 1)
        fy = v - y0
        for x in range(w * f):
            u = min(max((x + 0.5) / f - 0.5, 0), w - 1)
            x0 = int(u)
            x1 = min(x0 + 1, w - 1)
            fx = u - x0
            p = []
            for c in range(4):
                top = src[y0][x0][c] * (1 - fx) + src[y0][x1][c] * fx
                bottom = src[y1][x0][c] * (1 - fx) + src[y1][x1][c] * fx
                p.append(round(top * (1 - fy) + bottom * fy))
            row.append(tuple(p))
        out.append(row)
    return out


def lines():
    return [[(0, 0, 0, 255) if (x + y // 20) % 3 == 0 else (255, 255, 255, 255) for x in range(400)] for y in range(120)]


def main():
    tool = sys.argv[1]
    out = sys.argv[2] if len(sys.argv) > 2 else "docs/scaling.png"
    tmp = tempfile.mkdtemp()
    f = lambda name: os.path.join(tmp, name)

    def run(*args):
        subprocess.run([tool, *args], check=True, stdout=subprocess.DEVNULL)

    write_bmp(f("icon.bmp"), 16, 16, icon())
    write_bmp(f("naive.bmp"), 96, 96, straight_bilinear(icon(), 16, 16, 6))
    write_bmp(f("lines.bmp"), 400, 120, lines())
    board = [[(204, 204, 204, 255) if (x // 8 + y // 8) % 2 else (250, 250, 250, 255) for x in range(420)]
             for y in range(250)]
    write_bmp(f("canvas.bmp"), 420, 250, board)
    run("stretch", f("icon.bmp"), "--size", "96x96", "-o", f("nearest.bmp"))
    run("resize", f("icon.bmp"), "--size", "96x96", "-o", f("smooth.bmp"))
    run("stretch", f("lines.bmp"), "--size", "120x36", "-o", f("lines-nearest.bmp"))
    run("resize", f("lines.bmp"), "--size", "120x36", "-o", f("lines-smooth.bmp"))
    canvas = f("canvas.bmp")
    steps = [("nearest.bmp", "10,30"), ("smooth.bmp", "150,30"), ("naive.bmp", "290,30")]
    for name, at in steps:
        run("over", canvas, f(name), "--at", at, "-o", canvas)
    run("copy", canvas, f("lines-nearest.bmp"), "--at", "15,190", "-o", canvas)
    run("copy", canvas, f("lines-smooth.bmp"), "--at", "155,190", "-o", canvas)
    labels = [("icon x6: nearest", "10,8,140,26"), ("smooth (premultiplied)", "150,8,290,26"),
              ("straight bilinear", "290,8,420,26"), ("lines to 30 %: nearest", "10,160,150,180"),
              ("smooth (area average)", "150,160,300,180")]
    for text, rect in labels:
        run("text", canvas, "--text", text, "--rect", rect, "-o", canvas)
    run("convert", canvas, "-o", f("final.bmp"), "--png", out)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Reads a watchdog history screenshot with nothing but zlib and checks it.

  check_history_png.py FILE WIDTH HEIGHT [ROW ...]

Each ROW is the raw counter (hex) the row's frame must show, "sep" for a
separator row, or "any" for any pattern row; rows not listed must be
pattern rows too.
The pixel colours are computed here from the video-range conversion, not
taken from the writer. Exit status 0 when everything matches.
"""
import struct
import sys
import zlib


def read_png(path):
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG signature")
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        crc = struct.unpack(">I", data[pos + 8 + length:pos + 12 + length])[0]
        if zlib.crc32(kind + body) & 0xFFFFFFFF != crc:
            raise ValueError("bad CRC in chunk %r" % kind)
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour != 6 or interlace != 0:
        raise ValueError("expected 8-bit RGBA without interlace, got %r" % (header,))
    raw = zlib.decompress(idat)
    stride, rows, prev = width * 4, [], bytearray(width * 4)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - 4] if i >= 4 else 0
            b = prev[i]
            c = prev[i - 4] if i >= 4 else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pred = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[i] = (line[i] + pred) & 255
        rows.append([tuple(line[x * 4:x * 4 + 4]) for x in range(width)])
        prev = line
    return width, height, rows


def rgba(u, y, v):
    cb, cr, luma = (u - 128) / 224, (v - 128) / 224, (y - 16) * 1.1641 / 219
    clamp = lambda value: int(min(1.0, max(0.0, value)) * 255)
    return (clamp(luma + 1.5977 * cr), clamp(luma - 0.3906 * cb - 0.8125 * cr),
            clamp(luma + 2.0156 * cb), 255)


ZERO, ONE = rgba(0, 0, 0), rgba(255, 255, 255)
CLEAR, WHITE = (0, 0, 0, 0), (255, 255, 255, 255)


def pattern_bytes(raw):
    """The 144 pattern bytes of a raw counter: block 0 holds bit 7."""
    out = b""
    for block in range(8):
        out += (b"\xff" if raw >> (7 - block) & 1 else b"\x00") * 18
    return out


def expected_row(raw):
    yuv, row = pattern_bytes(raw), []
    for group in range(36):
        u, y0, v, y1 = yuv[group * 4:group * 4 + 4]
        row += [rgba(u, y0, v), rgba(u, y1, v)]
    return row


def decode_row(row):
    """The raw counter a pattern row shows, or None if it is not one. The
    middle pixel of each 9-pixel block has U, Y and V of its own block."""
    raw = 0
    for block in range(8):
        raw = raw << 1 | (row[block * 9 + 4] == ONE)
    return raw if row == expected_row(raw) else None


def main(argv):
    path, width, height, expected = argv[1], int(argv[2]), int(argv[3]), argv[4:]
    got_width, got_height, rows = read_png(path)
    if (got_width, got_height) != (width, height):
        print("%s: %dx%d, expected %dx%d" % (path, got_width, got_height, width, height))
        return 1
    for y, row in enumerate(rows):
        want = expected[y] if y < len(expected) else None
        if want == "sep":
            colour = WHITE if row[0] == WHITE else CLEAR
            if set(row) != {colour}:
                print("%s: row %d is not a separator row" % (path, y))
                return 1
            continue
        raw = decode_row(row)
        if raw is None:
            print("%s: row %d is not a pattern row: %r" % (path, y, row[:10]))
            return 1
        if want not in (None, "any") and raw != int(want, 16):
            print("%s: row %d shows raw 0x%02X, expected %s" % (path, y, raw, want))
            return 1
    print("%s: %dx%d ok" % (path, width, height))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

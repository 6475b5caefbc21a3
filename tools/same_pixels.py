#!/usr/bin/env python3
"""Whether two PNG files hold the same pixels, whatever else differs in
them (the time of their making, their compression): status 0 when they do,
1 when they do not or either cannot be read.

    tools/same_pixels.py A.png B.png
"""
import struct
import sys
import zlib

CHANNELS = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}


def pixels(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG")
    at, idat, header, palette = 8, [], None, b""
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        at += 12 + length
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"PLTE":
            palette = body
        elif kind == b"IDAT":
            idat.append(body)
        elif kind == b"IEND":
            break
    width, height, depth, colour, _, _, interlace = header
    if interlace:
        raise ValueError("interlaced")
    raw = zlib.decompress(b"".join(idat))
    bits = CHANNELS[colour] * depth
    pixel = max(1, bits // 8)
    stride = (width * bits + 7) // 8
    rows, previous, at = [], bytearray(stride), 0
    for _ in range(height):
        kind, line = raw[at], bytearray(raw[at + 1:at + 1 + stride])
        at += 1 + stride
        for i in range(stride):
            left = line[i - pixel] if i >= pixel else 0
            up = previous[i]
            corner = previous[i - pixel] if i >= pixel else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 0xFF
        rows.append(bytes(line))
        previous = line
    return (width, height, depth, colour, palette, b"".join(rows))


def main():
    try:
        same = pixels(sys.argv[1]) == pixels(sys.argv[2])
    except (OSError, ValueError, KeyError, struct.error, zlib.error, TypeError):
        same = False
    sys.exit(0 if same else 1)


if __name__ == "__main__":
    main()

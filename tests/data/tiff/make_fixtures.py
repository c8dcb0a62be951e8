#!/usr/bin/env python3
"""Writes the small TIFF fixtures of the reader tests (uncompressed, one strip, little-endian).

Every colour file holds the same 4 x 2 picture, given here in 8-bit values; each depth stores
it scaled to its own range, so a reader must give these values back (within rounding).
Run by make_fixtures.sh, which derives compressed,
tiled and planar variants with tiffcp and ImageMagick.
"""
import math
import struct

PICTURE = [(255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 255),
           (0, 0, 0), (51, 102, 153), (200, 150, 100), (128, 128, 128)]
ALPHA = [255, 0, 128, 255, 64, 255, 255, 0]
GREY = [0, 255, 85, 170, 17, 238, 128, 51]
W, H = 4, 2


def pack_bits(values, bits):
    """MSB-first packing of one row."""
    out, acc, n = bytearray(), 0, 0
    for v in values:
        acc = (acc << bits) | v
        n += bits
        while n >= 8:
            n -= 8
            out.append((acc >> n) & 0xFF)
    if n:
        out.append((acc << (8 - n)) & 0xFF)
    return bytes(out)


def encode(rows, bits, fmt):
    """rows: lists of sample values (already in the stored range)."""
    data = bytearray()
    for row in rows:
        if fmt == 'float':
            code = {16: '<e', 32: '<f', 64: '<d'}[bits]
            data += b''.join(struct.pack(code, v) for v in row)
        elif bits in (8, 16, 32) and fmt == 'uint':
            code = {8: '<B', 16: '<H', 32: '<I'}[bits]
            data += b''.join(struct.pack(code, v) for v in row)
        elif fmt == 'int':
            code = {8: '<b', 16: '<h', 32: '<i'}[bits]
            data += b''.join(struct.pack(code, v) for v in row)
        else:
            data += pack_bits(row, bits)
    return bytes(data)


def write_tiff(name, spp, bits, photometric, data, fmt='uint', extra=None, tags=None):
    entries = {256: (4, [W]), 257: (4, [H]), 258: (3, [bits] * spp), 259: (3, [1]),
               262: (3, [photometric]), 273: (4, [0]), 277: (3, [spp]), 278: (4, [H]),
               279: (4, [len(data)]), 284: (3, [1]),
               339: (3, [{'uint': 1, 'int': 2, 'float': 3}[fmt]] * spp)}
    if extra is not None:
        entries[338] = (3, [extra])
    for tag, value in (tags or {}).items():
        entries[tag] = value
    sizes = {3: 2, 4: 4, 5: 8, 11: 4, 12: 8}
    codes = {3: 'H', 4: 'I', 11: 'f', 12: 'd'}
    count = len(entries)
    ifd_at = 8
    blob_at = ifd_at + 2 + 12 * count + 4
    blobs = bytearray()
    ifd = bytearray(struct.pack('<H', count))
    for tag in sorted(entries):
        typ, values = entries[tag]
        if typ == 5:
            raw = b''.join(struct.pack('<II', n, d) for n, d in values)
            n = len(values)
        else:
            raw = b''.join(struct.pack('<' + codes[typ], v) for v in values)
            n = len(values)
        if len(raw) <= 4:
            field = raw.ljust(4, b'\0')
        else:
            field = struct.pack('<I', blob_at + len(blobs))
            blobs += raw
            if len(blobs) % 2:
                blobs += b'\0'
        ifd += struct.pack('<HHI', tag, typ, n) + field
    ifd += struct.pack('<I', 0)
    data_at = blob_at + len(blobs)
    # patch the strip offset
    out = bytearray(b'II*\0' + struct.pack('<I', ifd_at) + ifd + blobs + data)
    pos = ifd_at + 2
    for tag in sorted(entries):
        if tag == 273:
            struct.pack_into('<I', out, pos + 8, data_at)
        pos += 12
    with open(name, 'wb') as f:
        f.write(out)


def scaled(v, bits, fmt):
    if fmt == 'float':
        return v / 255.0
    return round(v * ((1 << bits) - 1) / 255)


def rows_of(pixels, per_pixel):
    flat = [s for p in pixels for s in per_pixel(p)]
    n = len(flat) // H
    return [flat[i * n:(i + 1) * n] for i in range(H)]


def grey(bits, fmt='uint', photometric=1):
    def sample(g):
        s = scaled(g, bits, fmt)
        if photometric == 0:
            s = (1.0 - s) if fmt == 'float' else ((1 << bits) - 1) - s
        return [s]
    suffix = 'f' if fmt == 'float' else ''
    kind = 'white' if photometric == 0 else 'grey'
    write_tiff(f'{kind}_{bits}{suffix}.tif', 1, bits, photometric,
               encode(rows_of(GREY, sample), bits, fmt), fmt)


def rgb(bits, fmt='uint', alpha=False):
    def sample(i):
        p = PICTURE[i]
        s = [scaled(c, bits, fmt) for c in p]
        if alpha:
            s.append(scaled(ALPHA[i], bits, fmt))
        return s
    suffix = 'f' if fmt == 'float' else ''
    name = f'rgb{"a" if alpha else ""}_{bits}{suffix}.tif'
    write_tiff(name, 4 if alpha else 3, bits, 2, encode(rows_of(range(8), sample), bits, fmt),
               fmt, extra=2 if alpha else None)


def cmyk(bits):
    def sample(p):
        r, g, b = (c / 255 for c in p)
        k = 1 - max(r, g, b)
        if k >= 1:
            inks = [0, 0, 0, 1]
        else:
            inks = [(1 - r - k) / (1 - k), (1 - g - k) / (1 - k), (1 - b - k) / (1 - k), k]
        return [round(i * ((1 << bits) - 1)) for i in inks]
    write_tiff(f'cmyk_{bits}.tif', 4, bits, 5, encode(rows_of(PICTURE, sample), bits, 'uint'),
               tags={332: (3, [1])})


def srgb_to_lab(p):
    def lin(c):
        c /= 255
        return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4
    r, g, b = (lin(c) for c in p)
    # sRGB to XYZ under D50 (Bradford-adapted matrix)
    x = 0.4360747 * r + 0.3850649 * g + 0.1430804 * b
    y = 0.2225045 * r + 0.7168786 * g + 0.0606169 * b
    z = 0.0139322 * r + 0.0971045 * g + 0.7141733 * b
    xn, yn, zn = 0.9642, 1.0, 0.8249

    def f(t):
        return t ** (1 / 3) if t > 216 / 24389 else (24389 / 27 * t + 16) / 116
    fx, fy, fz = f(x / xn), f(y / yn), f(z / zn)
    return 116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)


def lab(bits, photometric):
    def sample(p):
        L, a, b = srgb_to_lab(p)
        top = (1 << bits) - 1
        l_s = round(L * top / 100)
        if photometric == 8:   # CIELab: a and b signed
            scale = 1 if bits == 8 else 256
            return [l_s, round(a * scale) & top, round(b * scale) & top]
        scale = 1 if bits == 8 else 256   # ICCLab: a and b offset by half the range
        half = 1 << (bits - 1)
        return [l_s, round(a * scale) + half, round(b * scale) + half]
    kind = 'cielab' if photometric == 8 else 'icclab'
    write_tiff(f'{kind}_{bits}.tif', 3, bits, photometric,
               encode(rows_of(PICTURE, sample), bits, 'uint'))


def quadrants(size=32):
    """size x size picture of four flat quadrants, for the lossy and subsampled codings."""
    colours = [(200, 50, 50), (50, 200, 50), (50, 50, 200), (230, 230, 230)]
    half = size // 2
    return [[colours[(y >= half) * 2 + (x >= half)] for x in range(size)] for y in range(size)]


def ycbcr(name, sub):
    """Uncompressed YCbCr with sub x sub chroma subsampling (ITU-R BT.601, full range)."""
    pic = quadrants()
    size = len(pic)

    def to_ycc(p):
        r, g, b = p
        y = 0.299 * r + 0.587 * g + 0.114 * b
        return y, (b - y) / 1.772 + 128, (r - y) / 1.402 + 128
    data = bytearray()
    for by in range(0, size, sub):
        for bx in range(0, size, sub):
            block = [to_ycc(pic[by + j][bx + i]) for j in range(sub) for i in range(sub)]
            data += bytes(round(c[0]) for c in block)
            data += bytes([round(sum(c[1] for c in block) / len(block)),
                           round(sum(c[2] for c in block) / len(block))])
    global W, H
    W, H = size, size
    write_tiff(name, 3, 8, 6, bytes(data), tags={530: (3, [sub, sub])})
    W, H = 4, 2


def bilevel(name):
    """24 x 16 one-bit picture, black where (x // 3 + y // 2) is odd; min-is-white."""
    global W, H
    W, H = 24, 16
    rows = [[(x // 3 + y // 2) % 2 for x in range(W)] for y in range(H)]
    write_tiff(name, 1, 1, 0, encode(rows, 1, 'uint'))
    W, H = 4, 2


def add_private_tag(src, dst):
    """Appends a private tag of an eight-byte type, which a classic TIFF cannot hold; libtiff
    reports it through its error handler and reads on."""
    d = bytearray(open(src, 'rb').read())
    e = '<' if d[:2] == b'II' else '>'
    off = struct.unpack(e + 'I', d[4:8])[0]
    n = struct.unpack(e + 'H', d[off:off + 2])[0]
    entries = [bytes(d[off + 2 + 12 * i:off + 14 + 12 * i]) for i in range(n)]
    following = d[off + 2 + 12 * n:off + 6 + 12 * n]
    if len(d) % 2:
        d += b'\0'
    value_at = len(d)
    d += struct.pack(e + 'Q', 0x0123456789ABCDEF)
    entries.append(struct.pack(e + 'HHII', 65000, 16, 1, value_at))
    entries.sort(key=lambda x: struct.unpack(e + 'H', x[:2])[0])
    ifd_at = len(d)
    d += struct.pack(e + 'H', len(entries)) + b''.join(entries) + following
    d[4:8] = struct.pack(e + 'I', ifd_at)
    open(dst, 'wb').write(d)


def ojpeg(jpeg_file, name):
    """Old-style JPEG: the whole JFIF stream, pointed at by JPEGInterchangeFormat."""
    jpg = open(jpeg_file, 'rb').read()
    global W, H
    W, H = 32, 32
    write_tiff(name, 3, 8, 6, jpg, tags={259: (3, [6]), 513: (4, [0]), 514: (4, [len(jpg)]),
                                         530: (3, [2, 2])})
    W, H = 4, 2
    # JPEGInterchangeFormat points where the strip starts
    d = bytearray(open(name, 'rb').read())
    n = struct.unpack('<H', d[8:10])[0]
    strip = None
    for i in range(n):
        tag, = struct.unpack('<H', d[10 + 12 * i:12 + 12 * i])
        if tag == 273:
            strip = d[18 + 12 * i:22 + 12 * i]
    for i in range(n):
        tag, = struct.unpack('<H', d[10 + 12 * i:12 + 12 * i])
        if tag == 513:
            d[18 + 12 * i:22 + 12 * i] = strip
    open(name, 'wb').write(d)



def plain_files():
    for bits in (1, 2, 4, 8, 12, 16, 32):
        grey(bits)
    for bits in (16, 32, 64):
        grey(bits, 'float')
    grey(1, photometric=0)
    grey(8, photometric=0)
    for bits in (8, 12, 16, 32):
        rgb(bits)
    for bits in (16, 32):
        rgb(bits, 'float')
    rgb(8, alpha=True)
    rgb(16, alpha=True)
    rgb(32, 'float', alpha=True)
    cmyk(8)
    cmyk(16)
    lab(8, 8)
    lab(16, 8)
    lab(8, 9)
    lab(16, 9)
    ycbcr('ycbcr_11.tif', 1)
    ycbcr('ycbcr_22.tif', 2)
    bilevel('bilevel_none.tif')


if __name__ == '__main__':
    import sys
    if len(sys.argv) == 1:
        plain_files()
    elif sys.argv[1] == 'private-tag':
        for f in sys.argv[2:]:
            add_private_tag(f, f)
    elif sys.argv[1] == 'ojpeg':
        ojpeg(sys.argv[2], sys.argv[3])

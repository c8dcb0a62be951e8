#!/usr/bin/env python3
"""Writes the small seed corpus in fuzz/corpus/: one file per variant the readers know.

Run once from the repository root; the output is committed. PSP seeds are copies of
small sample files (see fuzz/corpus/psp/LICENSE*); tiff/cmyk8_jpeg.tif is
tests/data/tiff/cmyk_8.tif through `tiffcp -c jpeg`, psd/cmyk_spot.psd a copy of the test file. metadata/ holds copies of the JPEG test files
(a zero byte in front) and privacy.jpg.seed: a 16 x 12 JPEG of ours to which exiftool added
GPS, serial numbers, owner, thumbnail, IPTC, XMP and a comment."""
import os
import struct
import zlib

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")


def write(fmt, name, data):
    os.makedirs(os.path.join(ROOT, fmt), exist_ok=True)
    with open(os.path.join(ROOT, fmt, name), "wb") as f:
        f.write(data)


# ---- BMP -----------------------------------------------------------------------------
def bmp(bits, w, h, rows, palette=b"", compression=0, header=40, masks=b"", top_down=False):
    if header == 12:
        info = struct.pack("<IHHHH", 12, w, h, 1, bits)
    else:
        info = struct.pack("<IiiHHIIiiII", header, w, -h if top_down else h, 1, bits,
                           compression, len(rows), 2835, 2835, 0, 0)
        if header > 40:
            info += masks.ljust(header - 40, b"\0")
        else:
            info += masks
    offset = 14 + len(info) + len(palette)
    return b"BM" + struct.pack("<IHHI", offset + len(rows), 0, 0, offset) + info + palette + rows


def padded(row):
    return row + b"\0" * (-len(row) % 4)


def bmp_seeds():
    pal2 = b"\0\0\0\0\xff\xff\xff\0"
    pal16 = b"".join(struct.pack("<BBBB", i * 16, 255 - i * 16, i * 8, 0) for i in range(16))
    pal256 = b"".join(struct.pack("<BBBB", i, i, 255 - i, 0) for i in range(256))
    w, h = 5, 3
    write("bmp", "1bit.bmp", bmp(1, w, h, b"".join(padded(bytes([0b10101000])) for _ in range(h)), pal2))
    write("bmp", "4bit.bmp", bmp(4, w, h, b"".join(padded(bytes([0x12, 0x34, 0x50])) for _ in range(h)), pal16))
    write("bmp", "8bit.bmp", bmp(8, w, h, b"".join(padded(bytes(range(y, y + w))) for y in range(h)), pal256))
    write("bmp", "24bit.bmp", bmp(24, w, h, b"".join(padded(bytes(range(3 * w))) for _ in range(h))))
    write("bmp", "24bit_topdown.bmp", bmp(24, w, h, b"".join(padded(bytes(range(3 * w))) for _ in range(h)), top_down=True))
    write("bmp", "16bit.bmp", bmp(16, w, h, b"".join(padded(struct.pack("<5H", *range(0, 50000, 10000))) for _ in range(h))))
    write("bmp", "32bit.bmp", bmp(32, w, h, b"".join(struct.pack("<5I", *range(0, 5 << 24, 1 << 24)) for _ in range(h))))
    masks565 = struct.pack("<III", 0xF800, 0x07E0, 0x001F)
    write("bmp", "16bit_565.bmp", bmp(16, w, h, b"".join(padded(struct.pack("<5H", *range(0, 50000, 10000))) for _ in range(h)), compression=3, masks=masks565))
    v5masks = struct.pack("<IIII", 0xFF0000, 0xFF00, 0xFF, 0xFF000000)
    write("bmp", "32bit_v5_alpha.bmp", bmp(32, w, h, b"".join(struct.pack("<5I", *range(0x10203040, 0x90203040, 0x1A000000)) for _ in range(h)), compression=3, header=124, masks=v5masks))
    pal256_3 = b"".join(struct.pack("<BBB", i, i, 255 - i) for i in range(256))
    write("bmp", "os2_8bit.bmp", bmp(8, w, h, b"".join(padded(bytes(range(w))) for _ in range(h)), pal256_3, header=12))
    rle8 = bytes([3, 1, 0, 3, 7, 8, 9, 0, 0, 0, 2, 1, 0, 2, 2, 0, 1, 5, 0, 0, 5, 6, 0, 1])
    write("bmp", "rle8.bmp", bmp(8, w, h, rle8, pal256, compression=1))
    rle4 = bytes([5, 0x12, 0, 0, 0, 3, 0x34, 0x50, 0, 0, 4, 0xAB, 0, 1])
    write("bmp", "rle4.bmp", bmp(4, w, h, rle4, pal16, compression=2))


# ---- PNG -----------------------------------------------------------------------------
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def png(w, h, depth, color, rows, extra=b"", interlace=0):
    raw = b"".join(b"\0" + r for r in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, depth, color, 0, 0, interlace))
            + extra + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def png_seeds():
    w, h = 4, 3
    write("png", "rgb8.png", png(w, h, 8, 2, [bytes(range(y, y + 3 * w)) for y in range(h)]))
    write("png", "rgba16.png", png(w, h, 16, 6, [bytes(range(y, y + 8 * w)) for y in range(h)]))
    write("png", "grey1.png", png(w, h, 1, 0, [b"\xa0"] * h))
    write("png", "greyalpha8.png", png(w, h, 8, 4, [bytes(range(2 * w))] * h))
    plte = chunk(b"PLTE", bytes(range(12))) + chunk(b"tRNS", b"\x00\x80")
    write("png", "palette2_trns.png", png(w, h, 2, 3, [b"\x1b"] * h, plte))
    write("png", "grey8.png", png(w, h, 8, 0, [bytes(range(w))] * h))


# ---- TIFF ----------------------------------------------------------------------------
def tiff(w, h, bits, samples, photometric, data, compression=1, extra=()):
    entries = [(256, 3, 1, w), (257, 3, 1, h), (258, 3, 1, bits), (259, 3, 1, compression),
               (262, 3, 1, photometric), (273, 4, 1, 0), (277, 3, 1, samples),
               (278, 3, 1, h), (279, 4, 1, len(data))] + list(extra)
    entries.sort()
    ifd_offset = 8
    data_offset = ifd_offset + 2 + 12 * len(entries) + 4
    out = b"II*\0" + struct.pack("<I", ifd_offset) + struct.pack("<H", len(entries))
    for tag, typ, count, value in entries:
        if tag == 273:
            value = data_offset
        fmt = "<HHIHH" if typ == 3 else "<HHII"
        out += struct.pack(fmt, tag, typ, count, value, 0) if typ == 3 else struct.pack(fmt, tag, typ, count, value)
    return out + b"\0\0\0\0" + data


def tiff_seeds():
    w, h = 4, 3
    rgb = bytes(range(3 * w * h))
    write("tiff", "rgb8.tif", tiff(w, h, 8, 3, 2, rgb))
    write("tiff", "rgb8_deflate.tif", tiff(w, h, 8, 3, 2, zlib.compress(rgb), compression=8))
    write("tiff", "grey8.tif", tiff(w, h, 8, 1, 1, bytes(range(w * h))))
    write("tiff", "packbits.tif", tiff(w, h, 8, 1, 1, bytes([0xF5, 0x42]), compression=32773))
    write("tiff", "rgba8.tif", tiff(w, h, 8, 4, 2, bytes(range(4 * w * h)), extra=[(338, 3, 1, 2)]))


# ---- PSD -----------------------------------------------------------------------------
def psd(w, h, depth, mode, planes, rle=False, colour_data=b"", layer_count=None):
    header = b"8BPS" + struct.pack(">H6xHIIHH", 1, len(planes), h, w, depth, mode)
    layers = b""
    if layer_count is not None:
        info = struct.pack(">h", layer_count)
        layers = struct.pack(">I", len(info)) + info
    out = header + struct.pack(">I", len(colour_data)) + colour_data + struct.pack(">I", 0)
    out += struct.pack(">I", len(layers)) + layers
    row_bytes = (w * depth + 7) // 8
    if not rle:
        return out + b"\0\0" + b"".join(planes)
    counts, body = b"", b""
    for plane in planes:
        for y in range(h):
            row = plane[y * row_bytes:(y + 1) * row_bytes]
            packed = bytes([len(row) - 1]) + row
            counts += struct.pack(">H", len(packed))
            body += packed
    return out + b"\0\1" + counts + body


def psd_seeds():
    w, h = 3, 2
    plane = bytes(range(10, 10 + w * h))
    write("psd", "rgb8.psd", psd(w, h, 8, 3, [plane] * 3))
    write("psd", "rgb8_rle.psd", psd(w, h, 8, 3, [plane] * 3, rle=True))
    write("psd", "rgba8.psd", psd(w, h, 8, 3, [plane] * 4, layer_count=-1))
    write("psd", "grey16.psd", psd(w, h, 16, 1, [bytes(range(2 * w * h))]))
    write("psd", "cmyk8.psd", psd(w, h, 8, 4, [plane] * 4, rle=True))
    write("psd", "indexed.psd", psd(w, h, 8, 2, [plane], colour_data=bytes(range(256)) * 3))
    write("psd", "bitmap.psd", psd(w, h, 1, 0, [b"\xa0\x40"]))


if __name__ == "__main__":
    bmp_seeds()
    png_seeds()
    tiff_seeds()
    psd_seeds()

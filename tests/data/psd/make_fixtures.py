#!/usr/bin/env python3
"""Writes the small PSD fixtures of the colour-mode tests (no layers, raw merged picture).

The colour files hold the 4 x 2 picture below in their own colour model, so a reader must
give these RGB values back (within rounding and the colour conversion's precision).
"""
import struct

PICTURE = [(255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 255),
           (0, 0, 0), (51, 102, 153), (200, 150, 100), (128, 128, 128)]
GREY = [0, 255, 85, 170, 17, 238, 128, 51]
W, H = 4, 2


def srgb_to_lab(p):
    def lin(c):
        c /= 255
        return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4
    r, g, b = (lin(c) for c in p)
    # sRGB to XYZ under D50 (Bradford-adapted matrix), as Photoshop's Lab is D50
    x = 0.4360747 * r + 0.3850649 * g + 0.1430804 * b
    y = 0.2225045 * r + 0.7168786 * g + 0.0606169 * b
    z = 0.0139322 * r + 0.0971045 * g + 0.7141733 * b

    def f(t):
        return t ** (1 / 3) if t > 216 / 24389 else (24389 / 27 * t + 16) / 116
    fx, fy, fz = f(x / 0.9642), f(y / 1.0), f(z / 0.8249)
    return 116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)


def resource(rid, data):
    out = b'8BIM' + struct.pack('>H', rid) + b'\0\0' + struct.pack('>I', len(data)) + data
    return out + (b'\0' if len(data) % 2 else b'')


def write_psd(name, mode, depth, planes, colour_mode_data=b'', resources=b''):
    """planes: one list of sample values per channel, stored raw (compression 0)."""
    code = {8: 'B', 16: 'H', 32: 'f'}[depth]
    out = b'8BPS' + struct.pack('>H6sHIIHH', 1, b'', len(planes), H, W, depth, mode)
    out += struct.pack('>I', len(colour_mode_data)) + colour_mode_data
    out += struct.pack('>I', len(resources)) + resources
    out += struct.pack('>I', 0)  # no layers
    out += struct.pack('>H', 0)
    for plane in planes:
        out += struct.pack('>%d%s' % (len(plane), code), *plane)
    with open(name, 'wb') as f:
        f.write(out)


def lab(depth):
    values = [srgb_to_lab(p) for p in PICTURE]
    if depth == 8:
        planes = [[round(L * 255 / 100) for L, a, b in values],
                  [round(a) + 128 for L, a, b in values],
                  [round(b) + 128 for L, a, b in values]]
    else:
        planes = [[round(L * 65535 / 100) for L, a, b in values],
                  [round(a * 256) + 32768 for L, a, b in values],
                  [round(b * 256) + 32768 for L, a, b in values]]
    write_psd(f'lab_{depth}.psd', 9, depth, planes)


def multichannel():
    # Inks stored like CMYK, 255 meaning no ink: three channels made from an RGB picture
    # hold the red, green and blue values as they are.
    write_psd('multichannel_3.psd', 7, 8, [[p[c] for p in PICTURE] for c in range(3)])
    write_psd('multichannel_1.psd', 7, 8, [GREY])


def duotone():
    # The duotone ink data is opaque to readers; the one channel is shown as grey.
    write_psd('duotone_8.psd', 8, 8, [GREY], colour_mode_data=b'\0\1' + b'\0' * 38)


def cmyk_spot():
    """CMYK with a blank composite and one spot channel of ink (0, 120, 191), solidity 0."""
    blank = [255] * (W * H)
    spot = [255, 0, 128, 255, 0, 255, 64, 255]  # 255 is no ink
    names = resource(1006, b'\x04blue')
    display = resource(1077, struct.pack('>I', 1) +
                       struct.pack('>H4HHB', 0, 0, 120 * 257, 191 * 257, 0, 0, 2))
    write_psd('cmyk_spot.psd', 4, 8, [blank, blank, blank, blank, spot],
              resources=names + display)


if __name__ == '__main__':
    lab(8)
    lab(16)
    multichannel()
    duotone()
    cmyk_spot()

#!/usr/bin/env python3
"""Writes the .xls inputs of the preview benchmark into OUTDIR: sheets of 100 to 100,000 cells
(numbers, shared strings and formatted numbers, 10 columns wide), and a workbook whose shared
string table holds 500,000 strings, 100,000 of them used. The BIFF8 records and the compound
file (version 4, 4096-byte sectors) are written here byte by byte.
Usage: make_inputs.py OUTDIR"""
import os
import struct
import sys

FREE, END, FAT_SECTOR = 0xFFFFFFFF, 0xFFFFFFFE, 0xFFFFFFFD
SECTOR = 4096


def compound_file(name, stream):
    """A version 4 compound file holding one stream in the root storage (at least 4096 bytes,
    so it lives in regular sectors)."""
    stream = stream + b'\0' * max(0, 4096 - len(stream))
    data_sectors = (len(stream) + SECTOR - 1) // SECTOR
    per_fat = SECTOR // 4
    fat_sectors = 1
    while fat_sectors * per_fat < data_sectors + 1 + fat_sectors:
        fat_sectors += 1
    assert fat_sectors <= 109, 'too large for a header-only DIFAT'
    fat = [FAT_SECTOR] * fat_sectors
    first_data = len(fat)
    fat += [first_data + i + 1 for i in range(data_sectors - 1)] + [END]
    directory_sector = len(fat)
    fat.append(END)
    fat += [FREE] * (fat_sectors * per_fat - len(fat))
    header = bytearray(SECTOR)
    header[0:8] = bytes.fromhex('D0CF11E0A1B11AE1')
    struct.pack_into('<HHHHH', header, 24, 0x3E, 4, 0xFFFE, 12, 6)
    struct.pack_into('<II', header, 40, 1, fat_sectors)
    struct.pack_into('<I', header, 48, directory_sector)
    struct.pack_into('<III', header, 56, 4096, END, 0)
    struct.pack_into('<II', header, 68, END, 0)
    struct.pack_into('<109I', header, 76, *(list(range(fat_sectors)) + [FREE] * (109 - fat_sectors)))

    def entry(entry_name, kind, child, start, length):
        e = bytearray(128)
        encoded = (entry_name + '\0').encode('utf-16-le')
        e[0:len(encoded)] = encoded
        struct.pack_into('<HBB', e, 64, len(encoded), kind, 1)
        struct.pack_into('<III', e, 68, FREE, FREE, child)
        struct.pack_into('<IQ', e, 116, start, length)
        return bytes(e)

    directory = entry('Root Entry', 5, 1, END, 0) + entry(name, 2, FREE, first_data, len(stream))
    directory += bytes(SECTOR - len(directory))
    padded = stream + b'\0' * (data_sectors * SECTOR - len(stream))
    return bytes(header) + struct.pack(f'<{len(fat)}I', *fat) + padded + directory


def record(kind, body=b''):
    return struct.pack('<HH', kind, len(body)) + body


def sst(strings):
    bodies = [bytearray(struct.pack('<II', len(strings), len(strings)))]
    for s in strings:
        raw = s.encode('latin-1')
        if len(bodies[-1]) + 3 + len(raw) > 8224:
            bodies.append(bytearray())
        bodies[-1] += struct.pack('<HB', len(raw), 0) + raw
    return b''.join(record(0x00FC if i == 0 else 0x003C, bytes(b)) for i, b in enumerate(bodies))


def workbook(cells, strings):
    bof = lambda kind: record(0x0809, struct.pack('<HHIII', 0x0600, kind, 0, 0, 0))
    font = record(0x0031, struct.pack('<HHHHHBBBB', 200, 0, 0x7FFF, 400, 0, 0, 0, 0, 0) + b'\x05\x00Arial')
    fmt = record(0x041E, struct.pack('<HHB', 164, 4, 0) + b'0.00')
    xf = lambda f: record(0x00E0, struct.pack('<HHHBBBBIIH', 0, f, 1, 0, 0, 0, 0, 0, 0, 0x20C0))
    head = bof(5) + font * 5 + fmt + b''.join(xf(0) for _ in range(16)) + xf(164)
    sheet_at = len(head) + 4
    head += record(0x0085, struct.pack('<IBBBB', 0, 0, 0, 5, 0) + b'Sheet')
    head += sst(strings) + record(0x000A)
    out = bytearray(head)
    struct.pack_into('<I', out, sheet_at, len(out))
    rows = (cells + 9) // 10
    body = bytearray(bof(0x10) + record(0x0200, struct.pack('<IIHHH', 0, rows, 0, 10, 0)))
    for i in range(cells):
        r, c = divmod(i, 10)
        if c % 3 == 0 and strings:
            body += record(0x00FD, struct.pack('<HHHI', r, c, 15, i % len(strings)))
        elif c % 3 == 1:
            body += record(0x0203, struct.pack('<HHHd', r, c, 16, i * 1.25))
        else:
            body += record(0x027E, struct.pack('<HHHI', r, c, 15, (i << 2) | 2))
    out += body + record(0x000A)
    return bytes(out)


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for cells in (100, 1000, 10000, 100000):
        strings = [f'text {i}' for i in range(max(1, cells // 3))]
        with open(os.path.join(out, f'cells{cells:06d}.xls'), 'wb') as f:
            f.write(compound_file('Workbook', workbook(cells, strings)))
    strings = [f's{i:06d}' for i in range(500000)]
    with open(os.path.join(out, 'strings500k.xls'), 'wb') as f:
        f.write(compound_file('Workbook', workbook(100000, strings)))


if __name__ == '__main__':
    main()

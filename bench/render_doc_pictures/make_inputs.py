#!/usr/bin/env python3
"""Writes flat OpenDocument texts with 200 pictures (PNG and JPEG, inline and floating) and 50
tables, at three picture sizes, into OUT_DIR and converts them to .doc with LibreOffice:
make_inputs.py OUT_DIR. Needs soffice and ImageMagick's convert."""
import base64
import os
import random
import struct
import subprocess
import sys
import tempfile
import zlib

HEAD = '''<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
 xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"
 xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
 xmlns:xlink="http://www.w3.org/1999/xlink"
 xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"
 office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.text">
<office:automatic-styles>
<style:style style:name="C" style:family="table-cell"><style:table-cell-properties fo:border="0.5pt solid #000000" fo:background-color="#ddeeff"/></style:style>
<style:style style:name="F" style:family="graphic"><style:graphic-properties style:wrap="parallel"/></style:style>
</office:automatic-styles>
<office:body><office:text>
'''
TAIL = '</office:text></office:body></office:document>\n'


def png(width, height, seed):
    rnd = random.Random(seed)
    raw = b''.join(b'\x00' + bytes(rnd.randrange(256) for _ in range(3 * width)) for _ in range(height))

    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff)
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0))
            + chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b''))


def jpeg(width, height):
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, 'p.jpg')
        subprocess.run(['convert', '-size', f'{width}x{height}', 'plasma:', path], check=True)
        return open(path, 'rb').read()


def frame(i, data, inline):
    anchor = 'as-char' if inline else 'paragraph'
    style = '' if inline else ' draw:style-name="F"'
    return (f'<draw:frame draw:name="P{i}"{style} text:anchor-type="{anchor}" svg:width="3cm" svg:height="2cm">'
            f'<draw:image><office:binary-data>{base64.b64encode(data).decode()}</office:binary-data>'
            '</draw:image></draw:frame>')


def table(i):
    rows = ''.join('<table:table-row>' + ''.join(
        f'<table:table-cell table:style-name="C"><text:p>t{i} r{r} c{c}</text:p></table:table-cell>'
        for c in range(4)) + '</table:table-row>' for r in range(5))
    return f'<table:table table:name="T{i}"><table:table-column table:number-columns-repeated="4"/>{rows}</table:table>'


def document(side):
    pictures = [png(side, side, i) if i % 2 == 0 else jpeg(side, side) for i in range(8)]
    body = []
    for i in range(200):
        body.append(f'<text:p>Picture {i}: {frame(i, pictures[i % 8], i % 3 != 0)} and some text after it.</text:p>')
        if i % 4 == 0:
            body.append(table(i // 4))
    return HEAD + ''.join(body) + TAIL


def main(out):
    os.makedirs(out, exist_ok=True)
    for side in (16, 96, 320):
        source = os.path.join(out, f'pictures{side}.fodt')
        with open(source, 'w') as f:
            f.write(document(side))
        subprocess.run(['soffice', f'-env:UserInstallation=file://{out}/profile', '--headless',
                        '--convert-to', 'doc', '--outdir', out, source], check=True,
                       stdout=subprocess.DEVNULL)


if __name__ == '__main__':
    main(sys.argv[1])

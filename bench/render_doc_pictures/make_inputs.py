#!/usr/bin/env python3
"""Writes flat OpenDocument texts with 200 pictures (PNG and JPEG, inline and floating) and 50
tables, at three picture sizes, into OUT_DIR and converts them to .doc with LibreOffice:
make_inputs.py OUT_DIR. Needs soffice and ImageMagick's convert."""
import os
import sys

sys.dont_write_bytecode = True  # leaves no __pycache__ in the tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'tests', 'fixtures'))
from flat_odf import XML_DECL, b64, convert, noise_png, root, write  # noqa: E402
import flat_odf  # noqa: E402

HEAD = XML_DECL + root(('office', 'style', 'text', 'table', 'draw', 'fo', 'xlink', 'svg'), sep='\n ') + '''
<office:automatic-styles>
<style:style style:name="C" style:family="table-cell"><style:table-cell-properties fo:border="0.5pt solid #000000" fo:background-color="#ddeeff"/></style:style>
<style:style style:name="F" style:family="graphic"><style:graphic-properties style:wrap="parallel"/></style:style>
</office:automatic-styles>
<office:body><office:text>
'''
TAIL = '</office:text></office:body></office:document>\n'


def jpeg(width, height):
    return flat_odf.jpeg(width, height, 'plasma:')


def frame(i, data, inline):
    anchor = 'as-char' if inline else 'paragraph'
    style = '' if inline else ' draw:style-name="F"'
    return (f'<draw:frame draw:name="P{i}"{style} text:anchor-type="{anchor}" svg:width="3cm" svg:height="2cm">'
            f'<draw:image><office:binary-data>{b64(data)}</office:binary-data>'
            '</draw:image></draw:frame>')


def table(i):
    rows = ''.join('<table:table-row>' + ''.join(
        f'<table:table-cell table:style-name="C"><text:p>t{i} r{r} c{c}</text:p></table:table-cell>'
        for c in range(4)) + '</table:table-row>' for r in range(5))
    return f'<table:table table:name="T{i}"><table:table-column table:number-columns-repeated="4"/>{rows}</table:table>'


def document(side):
    pictures = [noise_png(side, side, i) if i % 2 == 0 else jpeg(side, side) for i in range(8)]
    body = []
    for i in range(200):
        body.append(f'<text:p>Picture {i}: {frame(i, pictures[i % 8], i % 3 != 0)} and some text after it.</text:p>')
        if i % 4 == 0:
            body.append(table(i // 4))
    return HEAD + ''.join(body) + TAIL


def main(out):
    os.makedirs(out, exist_ok=True)
    sources = [write(os.path.join(out, f'pictures{side}.fodt'), document(side)) for side in (16, 96, 320)]
    convert(sources, 'doc', out, profile=os.path.join(out, 'profile'))


if __name__ == '__main__':
    main(sys.argv[1])

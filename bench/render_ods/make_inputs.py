#!/usr/bin/env python3
"""Writes the .ods inputs of the preview benchmark into OUTDIR: tables of 100 to 100,000 cells
(strings, floats and styled cells, 10 columns wide) and one of 50,000 repeated rows (rows of ten
cells repeated 50 times each, up to the row limit).
Usage: make_inputs.py OUTDIR"""
import os
import sys
import zipfile

HEAD = ('<?xml version="1.0" encoding="UTF-8"?><office:document-content '
        'xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
        'xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" '
        'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" '
        'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" '
        'xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" office:version="1.3">'
        '<office:automatic-styles><style:style style:name="b" style:family="table-cell">'
        '<style:text-properties fo:font-weight="bold"/></style:style></office:automatic-styles>'
        '<office:body><office:spreadsheet><table:table table:name="Sheet1">'
        '<table:table-column table:number-columns-repeated="10"/>')
TAIL = '</table:table></office:spreadsheet></office:body></office:document-content>'


def cell(i):
    if i % 3 == 0:
        return f'<table:table-cell office:value-type="string"><text:p>text {i}</text:p></table:table-cell>'
    if i % 3 == 1:
        return (f'<table:table-cell office:value-type="float" office:value="{i * 1.25}">'
                f'<text:p>{i * 1.25}</text:p></table:table-cell>')
    return (f'<table:table-cell table:style-name="b" office:value-type="float" office:value="{i}">'
            f'<text:p>{i}</text:p></table:table-cell>')


def package(path, rows):
    with zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED) as z:
        z.writestr(zipfile.ZipInfo('mimetype'), 'application/vnd.oasis.opendocument.spreadsheet')
        z.writestr('META-INF/manifest.xml', '<?xml version="1.0"?><manifest:manifest '
                   'xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0">'
                   '<manifest:file-entry manifest:full-path="/" manifest:media-type='
                   '"application/vnd.oasis.opendocument.spreadsheet"/><manifest:file-entry '
                   'manifest:full-path="content.xml" manifest:media-type="text/xml"/>'
                   '</manifest:manifest>')
        z.writestr('content.xml', HEAD + rows + TAIL)


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for cells in (100, 1000, 10000, 100000):
        rows = ''.join('<table:table-row>' + ''.join(cell(r * 10 + c) for c in range(10)) +
                       '</table:table-row>' for r in range((cells + 9) // 10))
        package(os.path.join(out, f'cells{cells:06d}.ods'), rows)
    repeated = ''.join('<table:table-row table:number-rows-repeated="50">' +
                       ''.join(cell(r * 10 + c) for c in range(10)) + '</table:table-row>'
                       for r in range(1000))
    package(os.path.join(out, 'repeated50k.ods'), repeated)


if __name__ == '__main__':
    main()

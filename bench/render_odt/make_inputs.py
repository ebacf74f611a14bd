#!/usr/bin/env python3
"""Writes flat OpenDocument texts of about 2 to 300 pages (headings, styled paragraphs, lists,
tables, notes) into OUT_DIR and converts them to .odt with LibreOffice: make_inputs.py OUT_DIR."""
import os
import subprocess
import sys

PAGES = [2, 5, 10, 20, 40, 60, 100, 150, 200, 300]

HEAD = '''<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
 xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
 office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.text">
<office:styles>
<style:style style:name="Em" style:family="text"><style:text-properties fo:font-weight="bold"/></style:style>
<text:list-style style:name="L"><text:list-level-style-number text:level="1" style:num-format="1"/></text:list-style>
</office:styles>
<office:master-styles><style:master-page style:name="Standard"><style:footer><text:p>Page <text:page-number>1</text:page-number></text:p></style:footer></style:master-page></office:master-styles>
<office:body><office:text>
'''
WORDS = ('lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod tempor '
         'incididunt ut labore et dolore magna aliqua').split()


def page(n):
    out = [f'<text:h text:outline-level="1">Section {n}</text:h>']
    for p in range(6):
        words = ' '.join(WORDS[(n + p + i) % len(WORDS)] for i in range(60))
        out.append(f'<text:p>{words} <text:span text:style-name="Em">bold {p}</text:span>'
                   f'<text:note><text:note-citation>{n}</text:note-citation><text:note-body>'
                   f'<text:p>note {n}.{p}</text:p></text:note-body></text:note></text:p>')
    out.append('<text:list text:style-name="L">' + ''.join(
        f'<text:list-item><text:p>item {i}</text:p></text:list-item>' for i in range(4)) +
        '</text:list>')
    out.append('<table:table><table:table-column table:number-columns-repeated="3"/>' + ''.join(
        '<table:table-row>' + ''.join(f'<table:table-cell><text:p>r{r}c{c}</text:p></table:table-cell>'
                                      for c in range(3)) + '</table:table-row>' for r in range(4)) +
        '</table:table>')
    return '\n'.join(out)


def main():
    out = sys.argv[1]
    profile = os.path.join(out, 'profile')
    sources = []
    for pages in PAGES:
        path = os.path.join(out, f'doc{pages:03d}.fodt')
        with open(path, 'w', encoding='utf-8') as f:
            f.write(HEAD + '\n'.join(page(n) for n in range(pages)) +
                    '</office:text></office:body></office:document>\n')
        sources.append(path)
    subprocess.run(['soffice', f'-env:UserInstallation=file://{profile}', '--headless',
                    '--convert-to', 'odt', '--outdir', out] + sources, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


if __name__ == '__main__':
    main()

#!/usr/bin/env python3
"""Writes flat OpenDocument texts of about 2 to 300 pages (headings, styled paragraphs, numbered
and bulleted lists, a footer with page numbers) into OUT_DIR and converts them to Word 97-2003
.doc files with LibreOffice: make_inputs.py OUT_DIR."""
import os
import subprocess
import sys

PAGES = [2, 5, 10, 20, 40, 60, 100, 150, 200, 300]

HEAD = '''<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
 office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.text">
<office:styles>
<style:style style:name="Em" style:family="text"><style:text-properties fo:font-weight="bold" fo:color="#c00000"/></style:style>
<style:style style:name="It" style:family="text"><style:text-properties fo:font-style="italic"/></style:style>
<text:list-style style:name="L"><text:list-level-style-number text:level="1" style:num-format="1" style:num-suffix="."/>
 <text:list-level-style-number text:level="2" style:num-format="a" style:num-suffix=")"/></text:list-style>
<text:list-style style:name="B"><text:list-level-style-bullet text:level="1" text:bullet-char="&#8226;"/></text:list-style>
</office:styles>
<office:master-styles><style:master-page style:name="Standard"><style:footer><text:p>Page <text:page-number>1</text:page-number> of <text:page-count>1</text:page-count></text:p></style:footer></style:master-page></office:master-styles>
<office:body><office:text>
'''
WORDS = ('lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod tempor '
         'incididunt ut labore et dolore magna aliqua').split()


def page(n):
    out = [f'<text:h text:outline-level="1">Section {n}</text:h>']
    for p in range(6):
        words = ' '.join(WORDS[(n + p + i) % len(WORDS)] for i in range(60))
        out.append(f'<text:p>{words} <text:span text:style-name="Em">bold {p}</text:span> and '
                   f'<text:span text:style-name="It">italic</text:span> words.</text:p>')
    out.append('<text:list text:style-name="L">' + ''.join(
        f'<text:list-item><text:p>item {i}</text:p><text:list><text:list-item><text:p>sub {i}'
        '</text:p></text:list-item></text:list></text:list-item>' for i in range(3)) +
        '</text:list>')
    out.append('<text:list text:style-name="B">' + ''.join(
        f'<text:list-item><text:p>point {i}</text:p></text:list-item>' for i in range(3)) +
        '</text:list>')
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
                    '--convert-to', 'doc:MS Word 97', '--outdir', out] + sources, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


if __name__ == '__main__':
    main()

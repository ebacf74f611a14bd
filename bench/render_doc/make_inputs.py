#!/usr/bin/env python3
"""Writes flat OpenDocument texts of about 2 to 300 pages (headings, styled paragraphs, numbered
and bulleted lists, a footer with page numbers) into OUT_DIR and converts them to Word 97-2003
.doc files with LibreOffice: make_inputs.py OUT_DIR."""
import os
import sys

sys.dont_write_bytecode = True  # leaves no __pycache__ in the tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'tests', 'fixtures'))
from flat_odf import XML_DECL, lorem, root, write_paged  # noqa: E402

HEAD = XML_DECL + root(('office', 'style', 'text', 'fo'), sep='\n ') + '''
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


def page(n):
    out = [f'<text:h text:outline-level="1">Section {n}</text:h>']
    for p in range(6):
        words = lorem(n + p, 60)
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
    write_paged(sys.argv[1], HEAD, page, 'doc:MS Word 97')


if __name__ == '__main__':
    main()

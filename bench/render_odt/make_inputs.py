#!/usr/bin/env python3
"""Writes flat OpenDocument texts of about 2 to 300 pages (headings, styled paragraphs, lists,
tables, notes) into OUT_DIR and converts them to .odt with LibreOffice: make_inputs.py OUT_DIR."""
import os
import sys

sys.dont_write_bytecode = True  # leaves no __pycache__ in the tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'tests', 'fixtures'))
from flat_odf import XML_DECL, lorem, root, write_paged  # noqa: E402

HEAD = XML_DECL + root(('office', 'style', 'text', 'table', 'fo'), sep='\n ') + '''
<office:styles>
<style:style style:name="Em" style:family="text"><style:text-properties fo:font-weight="bold"/></style:style>
<text:list-style style:name="L"><text:list-level-style-number text:level="1" style:num-format="1"/></text:list-style>
</office:styles>
<office:master-styles><style:master-page style:name="Standard"><style:footer><text:p>Page <text:page-number>1</text:page-number></text:p></style:footer></style:master-page></office:master-styles>
<office:body><office:text>
'''


def page(n):
    out = [f'<text:h text:outline-level="1">Section {n}</text:h>']
    for p in range(6):
        words = lorem(n + p, 60)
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
    write_paged(sys.argv[1], HEAD, page, 'odt')


if __name__ == '__main__':
    main()

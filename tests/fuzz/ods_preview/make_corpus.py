#!/usr/bin/env python3
"""Writes the seed corpus of the .ods preview fuzz target: each .ods fixture whole (a first byte of
1), its content.xml and styles.xml in the target's split form (a first byte of 0, the two texts
split at a NUL byte), and a few hand-written tables for the limits (repeats, spans, covered
cells, spaces, paragraphs)."""
import glob
import os
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(HERE, "corpus")
FIXTURES = os.path.join(HERE, "..", "..", "fixtures", "ods")

HEAD = ('<office:document-content xmlns:office="o" xmlns:table="t" xmlns:text="x" xmlns:style="s" '
        'xmlns:fo="f"><office:automatic-styles><style:style style:name="b" style:family="table-cell">'
        '<style:text-properties fo:font-weight="bold"/></style:style></office:automatic-styles>'
        '<office:body><office:spreadsheet>')
TAIL = '</office:spreadsheet></office:body></office:document-content>'
TABLES = {
    "repeats": '<table:table table:name="R"><table:table-column table:number-columns-repeated="3"/>'
               '<table:table-row table:number-rows-repeated="60"><table:table-cell '
               'table:number-columns-repeated="70" table:style-name="b"><text:p>x</text:p>'
               '</table:table-cell></table:table-row><table:table-row table:number-rows-repeated="9"/>'
               '<table:table-row><table:table-cell table:number-columns-repeated="5"/>'
               '<table:table-cell office:value-type="float" office:value="1.5"/></table:table-row>'
               '</table:table>',
    "spans": '<table:table><table:table-header-rows><table:table-row><table:table-cell '
             'table:number-columns-spanned="2" table:number-rows-spanned="2"><text:p>a</text:p>'
             '<text:p>b<text:s text:c="4"/>c<text:tab/>&amp;</text:p></table:table-cell>'
             '<table:covered-table-cell/><table:table-cell><office:annotation><text:p>n</text:p>'
             '</office:annotation></table:table-cell></table:table-row></table:table-header-rows>'
             '</table:table>',
}


def main():
    os.makedirs(CORPUS, exist_ok=True)
    for path in sorted(glob.glob(os.path.join(FIXTURES, "*.ods")) + glob.glob(os.path.join(FIXTURES, "faults", "*.ods"))):
        name = os.path.splitext(os.path.basename(path))[0]
        data = open(path, "rb").read()
        if len(data) < 100_000:
            open(os.path.join(CORPUS, name + "_whole"), "wb").write(b"\x01" + data)
        with zipfile.ZipFile(path) as z:
            content = z.read("content.xml")
            styles = z.read("styles.xml") if "styles.xml" in z.namelist() else b""
        if len(content) < 200_000:
            open(os.path.join(CORPUS, name + "_split"), "wb").write(b"\x00" + content + b"\x00" + styles)
    for name, table in TABLES.items():
        open(os.path.join(CORPUS, name), "wb").write(b"\x00" + (HEAD + table + TAIL).encode())


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Writes the .xlsx benchmark inputs into OUT (python3 make_inputs.py OUT):
  cells000100.xlsx ... cells100000.xlsx  sheets of 100 to 100,000 cells (text, numbers, dates,
                                         styles), each compared with LibreOffice;
  strings500k.xlsx                       500,000 shared strings and 100,000 cells naming them;
  maxgrid.xlsx                           the largest grid the cell budget allows: a cell at
                                         column 99 of the first row and one at row 99,000;
  huge256.xlsx                           a 256 MiB worksheet whose rows run past column 100;
  fault1.xlsx ... fault6.xlsx            one workbook per limit that keeps a hostile file
                                         bounded (long shared string, long format code and a
                                         million cell formats, sheets naming one part, rows at
                                         the end of the row numbers, millions of merges, a
                                         worksheet past the part limit).
The packages are written by Python's zipfile, a producer of their own."""
import os
import sys
import zipfile

CONTENT_TYPES = '''<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>{sheets}<Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/><Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/></Types>'''
ROOT_RELS = '''<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>'''
NS = 'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"'
STYLES = f'''<?xml version="1.0" encoding="UTF-8"?><styleSheet {NS}><numFmts count="1"><numFmt numFmtId="164" formatCode="yyyy-mm-dd"/></numFmts><fonts count="2"><font><sz val="11"/><name val="Calibri"/></font><font><b/><color rgb="FFC00000"/><sz val="11"/><name val="Calibri"/></font></fonts><fills count="3"><fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/></fill><fill><patternFill patternType="solid"><fgColor rgb="FFFFEB9C"/></patternFill></fill></fills><borders count="1"><border/></borders><cellStyleXfs count="1"><xf/></cellStyleXfs><cellXfs count="4"><xf/><xf fontId="1" applyFont="1"/><xf numFmtId="4" fillId="2" applyNumberFormat="1"/><xf numFmtId="164" applyNumberFormat="1"/></cellXfs></styleSheet>'''


def col_name(c):
    s = ''
    c += 1
    while c:
        c, r = divmod(c - 1, 26)
        s = chr(65 + r) + s
    return s


def package(path, sheets, strings=None, styles=STYLES, workbook_sheets=None, rels=None,
            level=6):
    """sheets: list of (name, writer) where writer(out) writes the worksheet part's bytes."""
    with zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED, compresslevel=level) as z:
        overrides = ''.join(
            f'<Override PartName="/xl/worksheets/sheet{i + 1}.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>'
            for i in range(len(sheets)))
        z.writestr('[Content_Types].xml', CONTENT_TYPES.format(sheets=overrides))
        z.writestr('_rels/.rels', ROOT_RELS)
        entries = workbook_sheets or ''.join(
            f'<sheet name="{name}" sheetId="{i + 1}" r:id="rId{i + 1}"/>'
            for i, (name, _) in enumerate(sheets))
        z.writestr('xl/workbook.xml', f'<?xml version="1.0" encoding="UTF-8"?><workbook {NS}><sheets>{entries}</sheets></workbook>')
        rel_text = rels or ''.join(
            f'<Relationship Id="rId{i + 1}" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet{i + 1}.xml"/>'
            for i in range(len(sheets)))
        z.writestr('xl/_rels/workbook.xml.rels', '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
                   + rel_text + '<Relationship Id="rS" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/><Relationship Id="rT" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/></Relationships>')
        if isinstance(styles, str):
            z.writestr('xl/styles.xml', styles)
        else:
            with z.open('xl/styles.xml', 'w', force_zip64=True) as out:
                styles(out)
        with z.open('xl/sharedStrings.xml', 'w', force_zip64=True) as out:
            out.write(f'<?xml version="1.0" encoding="UTF-8"?><sst {NS}>'.encode())
            if strings:
                strings(out)
            out.write(b'</sst>')
        for i, (_, writer) in enumerate(sheets):
            with z.open(f'xl/worksheets/sheet{i + 1}.xml', 'w', force_zip64=True) as out:
                writer(out)


def worksheet(out, rows, before='', after=''):
    out.write(f'<?xml version="1.0" encoding="UTF-8"?><worksheet {NS}>{before}<sheetData>'.encode())
    for chunk in rows:
        out.write(chunk)
    out.write(f'</sheetData>{after}</worksheet>'.encode())


def grid(cells, cols=10):
    """Rows of `cols` cells until `cells` cells: shared strings, numbers, money, dates."""
    rows = (cells + cols - 1) // cols

    def gen():
        buf = []
        n = 0
        for r in range(1, rows + 1):
            parts = [f'<row r="{r}">']
            for c in range(cols):
                if n >= cells:
                    break
                ref = f'{col_name(c)}{r}'
                k = c % 4
                if k == 0:
                    parts.append(f'<c r="{ref}" t="s"><v>{n % 1000}</v></c>')
                elif k == 1:
                    parts.append(f'<c r="{ref}"><v>{n * 1.5}</v></c>')
                elif k == 2:
                    parts.append(f'<c r="{ref}" s="2"><v>{n * 3.25}</v></c>')
                else:
                    parts.append(f'<c r="{ref}" s="3"><v>{40000 + n % 5000}</v></c>')
                n += 1
            parts.append('</row>')
            buf.append(''.join(parts))
            if len(buf) >= 1000:
                yield ''.join(buf).encode()
                buf = []
        if buf:
            yield ''.join(buf).encode()
    return gen


def strings_of(count, text='item'):
    def write(out):
        buf = []
        for i in range(count):
            buf.append(f'<si><t>{text} {i}</t></si>')
            if len(buf) >= 10000:
                out.write(''.join(buf).encode())
                buf = []
        out.write(''.join(buf).encode())
    return write


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else '.'
    os.makedirs(out, exist_ok=True)
    p = lambda name: os.path.join(out, name)  # noqa: E731

    for cells in (100, 1000, 10000, 100000):
        rows = grid(cells)
        package(p(f'cells{cells:06d}.xlsx'),
                [('Data', lambda o, rows=rows: worksheet(o, rows()))], strings_of(1000))

    rows = grid(100000)
    package(p('strings500k.xlsx'), [('Data', lambda o: worksheet(o, rows()))],
            strings_of(500000, 'a shared string'))

    def maxgrid(o):
        worksheet(o, [b'<row r="1"><c r="CV1"><v>1</v></c></row>',
                      b'<row r="99000"><c r="A99000"><v>2</v></c></row>'])
    package(p('maxgrid.xlsx'), [('Grid', maxgrid)])

    # 256 MiB of rows: the first hundred fill the kept columns, every later one runs from column
    # 100 to 200, so nothing stops the read before the part's end.
    row_cells = ''.join(f'<c r="{col_name(c)}{{r}}"><v>{c}</v></c>' for c in range(100, 200))
    head = ''.join(f'<row r="{r}">' + ''.join(f'<c r="{col_name(c)}{r}"><v>{c}</v></c>' for c in range(100)) + '</row>'
                   for r in range(1, 101)).encode()

    def huge(o):
        limit = 256 << 20
        written = 0

        def rows():
            nonlocal written
            yield head
            r = 101
            while written < limit - (1 << 20):
                chunk = ''.join(f'<row r="{rr}">' + row_cells.replace('{r}', str(rr)) + '</row>'
                                for rr in range(r, r + 500)).encode()
                r += 500
                written += len(chunk)
                yield chunk
        worksheet(o, rows())
    package(p('huge256.xlsx'), [('Huge', huge)], level=1)

    # 1: one 16 MiB shared string named by 100,000 cells.
    def long_string(o):
        o.write(b'<si><t>')
        for _ in range(16):
            o.write(b'x' * (1 << 20))
        o.write(b'</t></si>')
    many_s = lambda o: worksheet(o, [''.join(f'<row r="{r}"><c r="A{r}" t="s"><v>0</v></c></row>'  # noqa: E731
                                             for r in range(1, 100001)).encode()])
    package(p('fault1.xlsx'), [('Long', many_s)], long_string)

    # 2: a 10 MiB format code and a million cell formats naming it.
    def big_styles(o):
        o.write(f'<?xml version="1.0"?><styleSheet {NS}><numFmts><numFmt numFmtId="164" formatCode="'.encode())
        o.write(b'0' * (10 << 20))
        o.write(b'"/></numFmts><cellXfs>')
        for _ in range(100):
            o.write(b'<xf numFmtId="164"/>' * 10000)
        o.write(b'</cellXfs></styleSheet>')
    cells = lambda o: worksheet(o, [''.join(f'<row r="{r}">' + ''.join(f'<c s="{(r * 10 + c) % 1000000}"><v>{r}.5</v></c>' for c in range(10)) + '</row>'  # noqa: E731
                                            for r in range(1, 10001)).encode()])
    package(p('fault2.xlsx'), [('Formats', cells)], styles=big_styles)

    # 3: 3,000 sheets naming one 20 MB worksheet part.
    one = lambda o: worksheet(o, [b'<row><c><v>1</v></c></row>', b' ' * (20 << 20)])  # noqa: E731
    entries = ''.join(f'<sheet name="S{i}" sheetId="{i + 1}" r:id="rId1"/>' for i in range(3000))
    package(p('fault3.xlsx'), [('S', one)], workbook_sheets=entries)

    # 4: rows at the end of the row numbers, then rows without r.
    wrap = lambda o: worksheet(o, [b'<row r="18446744073709551615"/>' + b'<row><c><v>1</v></c></row>' * 1000])  # noqa: E731
    package(p('fault4.xlsx'), [('Wrap', wrap)])

    # 5: ten million merged ranges.
    merges = lambda o: worksheet(o, [b'<row><c><v>1</v></c></row>'], after='', before='')  # noqa: E731

    def merge_sheet(o):
        o.write(f'<?xml version="1.0"?><worksheet {NS}><sheetData><row><c><v>1</v></c></row></sheetData><mergeCells>'.encode())
        for _ in range(1000):
            o.write(b'<mergeCell ref="A1:B2"/>' * 10000)
        o.write(b'</mergeCells></worksheet>')
    del merges
    package(p('fault5.xlsx'), [('Merges', merge_sheet)])

    # 6: a worksheet past the part limit, its cells beyond the kept columns so that only the
    # limit ends it.
    def past_limit(o):
        row = b'<row><c r="EU1"><v>1</v></c></row>'
        worksheet(o, [row * ((300 << 20) // len(row) // 100)] * 100)
    package(p('fault6.xlsx'), [('Past', past_limit), ('After', lambda o: worksheet(o, [b'<row><c><v>2</v></c></row>']))],
            level=1)


if __name__ == '__main__':
    main()

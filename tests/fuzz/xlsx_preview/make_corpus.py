#!/usr/bin/env python3
"""Writes the seed corpus of the .xlsx preview target: each committed .xlsx fixture as a whole
package (first byte odd), and hand-made part texts (first byte even, parts split at NUL bytes:
workbook, relationships, styles, shared strings, theme, two worksheets) that reach every element
the reader knows. Run by hand: python3 make_corpus.py"""
import os

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, '..', '..', 'fixtures', 'xlsx')

WORKBOOK = '''<workbook><workbookPr date1904="1"/><sheets>
<sheet name="One &amp; only" sheetId="1" r:id="rId1"/><sheet name="Hid" state="hidden" r:id="rId2"/>
<sheet name="Two" r:id="rId2"/><sheet name="Again" r:id="rId3"/></sheets></workbook>'''

RELS = '''<Relationships><Relationship Id="rId1" Target="worksheets/sheet1.xml"/>
<Relationship Id="rId2" Target="/xl/worksheets/sheet2.xml"/><Relationship Id="rId3" Target="worksheets/../worksheets/sheet1.xml"/></Relationships>'''

STYLES = '''<styleSheet><numFmts><numFmt numFmtId="164" formatCode="0.00%"/><numFmt numFmtId="165" formatCode="[Red]#,##0;(#,##0);&quot;-&quot;"/><numFmt numFmtId="166" formatCode="yyyy-mm-dd h:mm AM/PM"/></numFmts>
<fonts><font/><font><b/><i val="0"/><color theme="1"/></font><font><i/><color indexed="10"/></font><font><color rgb="FF00B050"/></font></fonts>
<fills><fill/><fill><patternFill patternType="solid"><fgColor theme="4" tint="0.4"/></patternFill></fill><fill><patternFill patternType="gray125"><fgColor rgb="FFFF0000"/></patternFill></fill></fills>
<cellStyleXfs><xf fontId="1"/></cellStyleXfs>
<cellXfs><xf/><xf numFmtId="164" fontId="1" fillId="1"><alignment horizontal="center"/></xf><xf numFmtId="14" fontId="2" fillId="2"><alignment horizontal="justify"/></xf><xf numFmtId="165" fontId="3"/><xf numFmtId="166"/><xf numFmtId="49"/></cellXfs>
<dxfs><dxf><font><b/></font><fill><patternFill patternType="solid"><fgColor rgb="FF000000"/></patternFill></fill></dxf></dxfs></styleSheet>'''

STRINGS = '''<sst><si><t>plain</t></si><si/><si><r><t>Hello</t></r><r><rPr><b/></rPr><t xml:space="preserve"> world</t></r><rPh><t>PH</t></rPh></si><si><t>&lt;&amp;&#x263A;</t></si></sst>'''

THEME = '''<a:theme><a:themeElements><a:clrScheme><a:dk1><a:sysClr lastClr="000000"/></a:dk1><a:lt1><a:sysClr lastClr="FFFFFF"/></a:lt1><a:dk2><a:srgbClr val="1F497D"/></a:dk2><a:lt2><a:srgbClr val="EEECE1"/></a:lt2><a:accent1><a:srgbClr val="4F81BD"/></a:accent1></a:clrScheme></a:themeElements></a:theme>'''

SHEET1 = '''<worksheet><dimension ref="A1:CZ9000"/><cols><col min="1" max="3" width="12.5"/><col min="2" max="300" width="inf"/></cols>
<sheetData><row r="1"><c r="A1" t="s"><v>0</v></c><c t="s" s="1"><v>2</v></c><c r="D1" s="2"><v>45351.5</v></c><c t="b"><v>1</v></c><c t="e"><v>#N/A</v></c></row>
<row><c t="inlineStr"><is><t>in</t><rPh><t>ph</t></rPh></is></c><c s="3"><v>-1234.5</v></c><c s="4"><v>1e308</v></c><c t="d"><v>2024-01-01</v></c><c t="str"><f>A1</f><v>s</v></c><c s="99"><v>nan</v></c></row>
<row r="18446744073709551615"/><row/><row r="40"><c r="CW40"><v>1</v></c><c r="ZZZ40"><v>2</v></c><c r="ABCD40"/></row></sheetData>
<mergeCells><mergeCell ref="A1:B2"/><mergeCell ref="B2:A1"/><mergeCell ref="C3"/><mergeCell ref="CW1:CX2"/></mergeCells></worksheet>'''

SHEET2 = '''<worksheet><sheetData><row><c t="s"><v>3</v></c><c t="s"><v>7</v></c><c s="5"><v>12</v></c></row></sheetData></worksheet>'''


def main():
    corpus = os.path.join(HERE, 'corpus')
    os.makedirs(corpus, exist_ok=True)
    parts = '\0'.join([WORKBOOK, RELS, STYLES, STRINGS, THEME, SHEET1, SHEET2])
    with open(os.path.join(corpus, 'parts.xml'), 'wb') as out:
        out.write(b'\0' + parts.encode('utf-8'))
    small = '\0'.join(['<workbook><sheet name="S" r:id="r"/></workbook>',
                       '<Relationships><Relationship Id="r" Target="worksheets/sheet1.xml"/></Relationships>',
                       '', '', '', '<worksheet><sheetData><row><c><v>1</v></c></row></sheetData></worksheet>', ''])
    with open(os.path.join(corpus, 'small.xml'), 'wb') as out:
        out.write(b'\0' + small.encode('utf-8'))
    for name in sorted(os.listdir(FIXTURES)):
        if name.endswith('.xlsx'):
            with open(os.path.join(FIXTURES, name), 'rb') as source:
                data = source.read()
            with open(os.path.join(corpus, name), 'wb') as out:
                out.write(b'\x01' + data)


if __name__ == '__main__':
    main()

#!/usr/bin/env python3
"""Writes .docx files of about 2 to 300 pages (headings, styled runs, numbered lists, tables with
shading and merged cells, an inline picture and a floating one every few pages, a header and a
footer with the page number) into OUT_DIR: make_inputs.py OUT_DIR."""
import os
import sys
import zipfile

sys.dont_write_bytecode = True  # leaves no __pycache__ in the tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'tests', 'fixtures'))
from flat_odf import BENCH_PAGES, lorem, noise_png  # noqa: E402

W = 'xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" ' \
    'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" ' \
    'xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing" ' \
    'xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" ' \
    'xmlns:pic="http://schemas.openxmlformats.org/drawingml/2006/picture"'
REL = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships'


def run(text, props=''):
    return f'<w:r>{"<w:rPr>" + props + "</w:rPr>" if props else ""}<w:t xml:space="preserve">{text}</w:t></w:r>'


def picture(rel, anchored):
    size = '<wp:extent cx="1270000" cy="952500"/><wp:docPr id="1" name="p" descr="chart"/>'
    graphic = (f'<a:graphic><a:graphicData uri="pic"><pic:pic><pic:blipFill><a:blip r:embed="{rel}"/>'
               '</pic:blipFill></pic:pic></a:graphicData></a:graphic>')
    if anchored:
        return ('<w:r><w:drawing><wp:anchor distL="114300" distR="114300" behindDoc="0">'
                '<wp:positionH relativeFrom="column"><wp:align>right</wp:align></wp:positionH>'
                '<wp:positionV relativeFrom="paragraph"><wp:posOffset>0</wp:posOffset></wp:positionV>'
                f'{size}<wp:wrapSquare wrapText="bothSides"/>{graphic}</wp:anchor></w:drawing></w:r>')
    return f'<w:r><w:drawing><wp:inline>{size}{graphic}</wp:inline></w:drawing></w:r>'


def page(n, pictures):
    out = [f'<w:p><w:pPr><w:pStyle w:val="Heading1"/></w:pPr>{run(f"Section {n}")}</w:p>']
    for p in range(5):
        words = lorem(n + p, 55)
        anchored = picture(f'rIdImg{(n + p) % pictures}', True) if p == 1 and n % 3 == 0 else ''
        bold = run(f'bold {p}', '<w:b/><w:color w:val="C00000"/>')
        out.append(f'<w:p><w:pPr><w:spacing w:after="120" w:line="276" w:lineRule="auto"/></w:pPr>'
                   f'{anchored}{run(words + " ")}{bold}</w:p>')
    if n % 4 == 1:
        out.append(f'<w:p><w:pPr><w:jc w:val="center"/></w:pPr>{picture(f"rIdImg{n % pictures}", False)}</w:p>')
    for i in range(4):
        out.append(f'<w:p><w:pPr><w:numPr><w:ilvl w:val="{i % 2}"/><w:numId w:val="1"/></w:numPr></w:pPr>'
                   f'{run(f"item {i}")}</w:p>')
    rows = []
    for r in range(4):
        cells = []
        for c in range(3):
            props = '<w:tcW w:w="3000" w:type="dxa"/>'
            if r == 0:
                props += '<w:shd w:val="clear" w:fill="DDEEFF"/>'
            if c == 0 and r in (1, 2):
                props += '<w:vMerge w:val="restart"/>' if r == 1 else '<w:vMerge/>'
            cells.append(f'<w:tc><w:tcPr>{props}</w:tcPr><w:p>{run(f"r{r}c{c}")}</w:p></w:tc>')
        rows.append('<w:tr>' + ''.join(cells) + '</w:tr>')
    out.append('<w:tbl><w:tblPr><w:tblStyle w:val="Grid"/></w:tblPr><w:tblGrid>'
               '<w:gridCol w:w="3000"/><w:gridCol w:w="3000"/><w:gridCol w:w="3000"/></w:tblGrid>'
               + ''.join(rows) + '</w:tbl>')
    out.append('<w:p><w:r><w:br w:type="page"/></w:r></w:p>')
    return ''.join(out)


STYLES = f'''<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<w:styles {W}><w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii="Liberation Serif"/><w:sz w:val="22"/></w:rPr></w:rPrDefault></w:docDefaults>
<w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/></w:style>
<w:style w:type="paragraph" w:styleId="Heading1"><w:name w:val="heading 1"/><w:basedOn w:val="Normal"/><w:pPr><w:spacing w:before="240" w:after="120"/></w:pPr><w:rPr><w:b/><w:sz w:val="32"/></w:rPr></w:style>
<w:style w:type="table" w:styleId="Grid"><w:name w:val="Table Grid"/><w:tblPr><w:tblBorders><w:top w:val="single" w:sz="4"/><w:insideH w:val="single" w:sz="4"/><w:insideV w:val="single" w:sz="4"/></w:tblBorders></w:tblPr></w:style>
</w:styles>'''

NUMBERING = f'''<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<w:numbering {W}><w:abstractNum w:abstractNumId="0"><w:lvl w:ilvl="0"><w:numFmt w:val="decimal"/></w:lvl><w:lvl w:ilvl="1"><w:numFmt w:val="bullet"/></w:lvl></w:abstractNum>
<w:num w:numId="1"><w:abstractNumId w:val="0"/></w:num></w:numbering>'''

FOOTER = f'''<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<w:ftr {W}><w:p><w:pPr><w:jc w:val="center"/></w:pPr><w:r><w:t xml:space="preserve">Page </w:t></w:r><w:fldSimple w:instr=" PAGE "><w:r><w:t>1</w:t></w:r></w:fldSimple></w:p></w:ftr>'''
HEADER = f'''<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<w:hdr {W}><w:p><w:r><w:t>Benchmark document</w:t></w:r></w:p></w:hdr>'''

CONTENT_TYPES = '''<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">
<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>
<Default Extension="xml" ContentType="application/xml"/><Default Extension="png" ContentType="image/png"/>
<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>
<Override PartName="/word/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml"/>
<Override PartName="/word/numbering.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.numbering+xml"/>
<Override PartName="/word/header1.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.header+xml"/>
<Override PartName="/word/footer1.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.footer+xml"/>
</Types>'''

ROOT_RELS = f'''<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="{REL}/officeDocument" Target="word/document.xml"/></Relationships>'''


def write(path, pages):
    pictures = max(1, min(8, pages // 10))
    body = ''.join(page(n, pictures) for n in range(pages))
    sect = ('<w:sectPr><w:headerReference w:type="default" r:id="rIdH"/><w:footerReference w:type="default" r:id="rIdF"/>'
            '<w:pgSz w:w="11906" w:h="16838"/><w:pgMar w:top="1440" w:right="1440" w:bottom="1440" w:left="1440" w:header="708" w:footer="708"/></w:sectPr>')
    document = f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?><w:document {W}><w:body>{body}{sect}</w:body></w:document>'
    rels = [f'<Relationship Id="rIdS" Type="{REL}/styles" Target="styles.xml"/>',
            f'<Relationship Id="rIdN" Type="{REL}/numbering" Target="numbering.xml"/>',
            f'<Relationship Id="rIdH" Type="{REL}/header" Target="header1.xml"/>',
            f'<Relationship Id="rIdF" Type="{REL}/footer" Target="footer1.xml"/>']
    rels += [f'<Relationship Id="rIdImg{i}" Type="{REL}/image" Target="media/image{i}.png"/>' for i in range(pictures)]
    with zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED) as z:
        z.writestr('[Content_Types].xml', CONTENT_TYPES)
        z.writestr('_rels/.rels', ROOT_RELS)
        z.writestr('word/document.xml', document)
        z.writestr('word/styles.xml', STYLES)
        z.writestr('word/numbering.xml', NUMBERING)
        z.writestr('word/header1.xml', HEADER)
        z.writestr('word/footer1.xml', FOOTER)
        z.writestr('word/_rels/document.xml.rels',
                   '<?xml version="1.0" encoding="UTF-8" standalone="yes"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
                   + ''.join(rels) + '</Relationships>')
        for i in range(pictures):
            z.writestr(f'word/media/image{i}.png', noise_png(120, 90, i))


def main():
    out = sys.argv[1]
    for pages in BENCH_PAGES:
        write(os.path.join(out, f'doc{pages:03d}.docx'), pages)


if __name__ == '__main__':
    main()

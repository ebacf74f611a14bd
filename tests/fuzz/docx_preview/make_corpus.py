#!/usr/bin/env python3
"""Writes the seed corpus of the .docx preview target: each LibreOffice-made fixture as a whole
package (first byte odd), and hand-made part texts (first byte even, parts split at NUL bytes:
document, styles, numbering, relationships, header, picture) that reach every element the
walker knows. Run by hand: python3 make_corpus.py"""
import os

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, '..', '..', 'fixtures', 'docx')

DOCUMENT = '''<w:document><w:body>
<w:p><w:pPr><w:pStyle w:val="H1"/><w:numPr><w:ilvl w:val="1"/><w:numId w:val="1"/></w:numPr><w:spacing w:before="240" w:line="360"/><w:ind w:left="720" w:hanging="360"/><w:jc w:val="center"/><w:shd w:fill="FFFF00"/><w:pageBreakBefore/></w:pPr>
<w:r><w:rPr><w:rStyle w:val="C"/><w:b/><w:i/><w:u w:val="single"/><w:strike/><w:sz w:val="28"/><w:color w:val="FF0000"/><w:vertAlign w:val="superscript"/><w:rFonts w:ascii="Symbol"/></w:rPr><w:t>&#xF0B7;a&amp;b</w:t><w:tab/><w:br/><w:br w:type="page"/></w:r>
<w:r><w:fldChar w:fldCharType="begin"/><w:instrText>PAGE</w:instrText><w:fldChar w:fldCharType="separate"/><w:t>1</w:t><w:fldChar w:fldCharType="end"/></w:r>
<w:fldSimple w:instr="NUMPAGES"><w:r><w:t>2</w:t></w:r></w:fldSimple>
<mc:AlternateContent><mc:Choice><w:r><w:drawing><wp:anchor distL="114300" behindDoc="1"><wp:positionH relativeFrom="page"><wp:posOffset>914400</wp:posOffset></wp:positionH><wp:positionV><wp:align>top</wp:align></wp:positionV><wp:extent cx="1270000" cy="635000"/><wp:wrapSquare/><wp:docPr descr="d"/>
<a:graphic><a:graphicData><wpg:wgp><pic:pic><a:blip r:embed="rId1"/></pic:pic><wps:wsp><wps:spPr><a:ext cx="100" cy="100"/><a:solidFill><a:srgbClr val="00FF00"/></a:solidFill><a:ln w="12700"><a:solidFill><a:srgbClr val="0000FF"/></a:solidFill></a:ln></wps:spPr></wps:wsp></wpg:wgp>
<wps:wsp><wps:spPr><a:ln><a:noFill/></a:ln></wps:spPr><wps:txbx><w:txbxContent><w:p><w:r><w:t>box</w:t></w:r></w:p><w:tbl><w:tr><w:tc><w:p/></w:tc></w:tr></w:tbl></w:txbxContent></wps:txbx></wps:wsp></a:graphicData></a:graphic></wp:anchor></w:drawing></w:r></mc:Choice>
<mc:Fallback><w:r><w:pict><v:shape style="position:absolute;margin-left:1in;width:20pt;height:10pt;z-index:-1" fillcolor="#ff0000" strokeweight="2pt"><v:imagedata r:id="rId2"/><w10:wrap type="square"/><v:textbox><w:txbxContent><w:p/></w:txbxContent></v:textbox></v:shape></w:pict></w:r></mc:Fallback></mc:AlternateContent>
<w:r><w:drawing><wp:inline><a:blip r:embed="rId2"/></wp:inline></w:drawing></w:r>
<w:pPr><w:sectPr><w:type w:val="nextPage"/></w:sectPr></w:pPr></w:p>
<w:tbl><w:tblPr><w:tblStyle w:val="T"/><w:tblBorders><w:top w:val="nil"/></w:tblBorders></w:tblPr><w:tblGrid><w:gridCol w:w="2000"/><w:gridCol w:w="inf"/></w:tblGrid>
<w:tr><w:tc><w:tcPr><w:gridSpan w:val="2"/><w:vMerge w:val="restart"/><w:shd w:fill="DDEEFF"/><w:tcBorders><w:left w:val="single"/></w:tcBorders></w:tcPr><w:p><w:r><w:t>c</w:t></w:r></w:p><w:tbl><w:tr><w:tc><w:p/></w:tc></w:tr></w:tbl></w:tc></w:tr>
<w:tr><w:tc><w:tcPr><w:gridSpan w:val="2"/><w:vMerge/></w:tcPr><w:p/></w:tc></w:tr></w:tbl>
<w:sectPr><w:headerReference w:type="first" r:id="rIdH"/><w:titlePg/><w:pgSz w:w="11906" w:h="16838"/><w:pgMar w:top="1440" w:left="1440" w:header="720"/><w:pgBorders w:offsetFrom="text"><w:top w:val="single" w:sz="8" w:color="FF0000"/></w:pgBorders></w:sectPr>
</w:body></w:document>'''

STYLES = '''<w:styles><w:docDefaults><w:rPrDefault><w:rPr><w:sz w:val="22"/></w:rPr></w:rPrDefault></w:docDefaults>
<w:style w:type="paragraph" w:default="1" w:styleId="N"><w:name w:val="Normal"/></w:style>
<w:style w:type="paragraph" w:styleId="H1"><w:name w:val="heading 1"/><w:basedOn w:val="N"/><w:rPr><w:b/></w:rPr></w:style>
<w:style w:type="character" w:styleId="C"><w:basedOn w:val="C"/><w:rPr><w:color w:val="auto"/></w:rPr></w:style>
<w:style w:type="table" w:styleId="T"><w:tblPr><w:tblBorders><w:insideH w:val="single"/></w:tblBorders></w:tblPr></w:style></w:styles>'''

NUMBERING = '''<w:numbering><w:abstractNum w:abstractNumId="0"><w:lvl w:ilvl="0"><w:numFmt w:val="decimal"/></w:lvl><w:lvl w:ilvl="1"><w:numFmt w:val="bullet"/></w:lvl></w:abstractNum><w:num w:numId="1"><w:abstractNumId w:val="0"/></w:num></w:numbering>'''

RELS = '''<Relationships><Relationship Id="rId1" Target="media/image1.png"/><Relationship Id="rId2" Target="media/image2.emf"/><Relationship Id="rIdH" Target="header1.xml"/><Relationship Id="x" Target="a.png" TargetMode="External"/></Relationships>'''

HEADER = '''<w:hdr><w:p><w:r><w:t>Head </w:t></w:r><w:fldSimple w:instr=" PAGE "><w:r><w:t>1</w:t></w:r></w:fldSimple></w:p></w:hdr>'''

PICTURE = '\x89PNG\r\n\x1a\n'


def main():
    corpus = os.path.join(HERE, 'corpus')
    os.makedirs(corpus, exist_ok=True)
    parts = '\0'.join([DOCUMENT, STYLES, NUMBERING, RELS, HEADER, PICTURE])
    with open(os.path.join(corpus, 'parts.xml'), 'wb') as out:
        out.write(b'\0' + parts.encode('utf-8'))
    with open(os.path.join(corpus, 'small.xml'), 'wb') as out:
        out.write(b'\0<w:document><w:body><w:p><w:r><w:t>x</w:t></w:r></w:p></w:body></w:document>')
    for name in sorted(os.listdir(FIXTURES)):
        if name.endswith('.docx'):
            with open(os.path.join(FIXTURES, name), 'rb') as source:
                data = source.read()
            with open(os.path.join(corpus, name), 'wb') as out:
                out.write(b'\x01' + data)


if __name__ == '__main__':
    main()

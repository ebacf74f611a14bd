#!/usr/bin/env python3
"""Writes the seed corpus of the .pptx preview target: each LibreOffice-made fixture as a whole
package (first byte odd), and hand-made part texts (first byte even, parts split at NUL bytes:
presentation, slide, slide relationships, layout, master, theme, picture) that reach every
element the walker knows. Run by hand: python3 make_corpus.py"""
import os

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, '..', '..', 'fixtures', 'pptx')
METAFILE = os.path.join(HERE, '..', '..', 'fixtures', 'metafiles', 'shapes.emf')

PRESENTATION = '''<p:presentation><p:sldIdLst><p:sldId id="256" r:id="rId1"/><p:sldId id="257" r:id="rId2"/><p:sldId id="258" r:id="rId9"/></p:sldIdLst><p:sldSz cx="12192000" cy="6858000"/></p:presentation>'''

SLIDE = '''<p:sld showMasterSp="1"><p:cSld><p:bg><p:bgPr><a:gradFill><a:gsLst><a:gs pos="0"><a:srgbClr val="FF0000"><a:lumMod val="50000"/><a:lumOff val="nan"/></a:srgbClr></a:gs><a:gs pos="1"><a:schemeClr val="bg2"><a:tint val="1e39"/><a:shade val="40000"/></a:schemeClr></a:gs></a:gsLst></a:gradFill><a:blipFill><a:blip r:embed="rIdB"/></a:blipFill></p:bgPr></p:bg><p:spTree>
<p:sp useBgFill="1"><p:nvSpPr><p:cNvPr id="2" name="t" descr="d"/><p:nvPr><p:ph type="title" idx="0"/></p:nvPr></p:nvSpPr><p:spPr><a:xfrm rot="5400000" flipH="1"><a:off x="914400" y="-12700"/><a:ext cx="1e3" cy="9000000000000000000"/></a:xfrm><a:prstGeom prst="roundRect"><a:avLst><a:gd name="adj" fmla="val 25000"/></a:avLst></a:prstGeom><a:solidFill><a:sysClr val="window" lastClr="FFFFFF"/></a:solidFill><a:ln w="3175"><a:solidFill><a:srgbClr val="00FF00"/></a:solidFill><a:headEnd type="triangle"/><a:tailEnd type="none"/></a:ln></p:spPr><p:style><a:lnRef idx="2"><a:schemeClr val="accent1"/></a:lnRef><a:fillRef idx="1"><a:schemeClr val="accent2"/></a:fillRef></p:style>
<p:txBody><a:bodyPr anchor="ctr" lIns="0" tIns="x"><a:normAutofit fontScale="90000"/></a:bodyPr><a:lstStyle><a:lvl2pPr marL="457200" indent="-228600" algn="dist"><a:buFont typeface="Wingdings"/><a:buChar char="l"/><a:defRPr sz="2000" b="1"/></a:lvl2pPr></a:lstStyle>
<a:p><a:pPr lvl="1"><a:lnSpc><a:spcPct val="150000"/></a:lnSpc><a:spcBef><a:spcPts val="600"/></a:spcBef><a:buClr><a:srgbClr val="FF00FF"/></a:buClr><a:buAutoNum type="arabicPeriod"/></a:pPr><a:r><a:rPr sz="1800" i="1" u="sng"><a:solidFill><a:schemeClr val="tx1"/></a:solidFill><a:latin typeface="+mj-lt"/><a:sym typeface="Wingdings"/><a:hlinkClick r:id="h"/></a:rPr><a:t>&#xF0FC;l&amp;</a:t></a:r><a:br/><a:fld type="slidenum"><a:t>1</a:t></a:fld><a:endParaRPr sz="2400"/></a:p><a:p/></p:txBody></p:sp>
<p:grpSp><p:grpSpPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="200" cy="200"/><a:chOff x="0" y="0"/><a:chExt cx="100" cy="0"/></a:xfrm></p:grpSpPr>
<p:sp><p:spPr><a:xfrm><a:off x="1" y="2"/><a:ext cx="3" cy="4"/></a:xfrm><a:custGeom><a:pathLst><a:path w="1e-300" h="100"><a:moveTo><a:pt x="0" y="0"/></a:moveTo><a:lnTo><a:pt x="9000000000000000000" y="r"/></a:lnTo><a:quadBezTo><a:pt x="1" y="1"/><a:pt x="2" y="2"/></a:quadBezTo><a:cubicBezTo><a:pt x="1" y="1"/><a:pt x="2" y="2"/><a:pt x="3" y="3"/></a:cubicBezTo><a:close/></a:path></a:pathLst></a:custGeom><a:noFill/><a:ln><a:noFill/></a:ln></p:spPr></p:sp>
<p:pic><p:nvPicPr><p:cNvPr id="4" name="p" descr="pic"/><p:nvPr/></p:nvPicPr><p:blipFill><a:blip r:embed="rIdP"/><a:srcRect l="-5000" r="120000" t="nan" b="1e39"/></p:blipFill><p:spPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="100" cy="100"/></a:xfrm></p:spPr></p:pic>
<mc:AlternateContent><mc:Choice><p:cxnSp><p:spPr><a:xfrm flipV="true"><a:off x="0" y="0"/><a:ext cx="127000" cy="0"/></a:xfrm><a:prstGeom prst="line"/><a:ln w="12700"><a:solidFill><a:srgbClr val="000000"/></a:solidFill><a:tailEnd type="arrow"/></a:ln></p:spPr></p:cxnSp></mc:Choice><mc:Fallback><p:pic><p:blipFill><a:blip r:embed="rIdE"/></p:blipFill><p:spPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="127000" cy="127000"/></a:xfrm></p:spPr></p:pic></mc:Fallback></mc:AlternateContent>
</p:grpSp>
<p:graphicFrame><p:xfrm><a:off x="0" y="0"/><a:ext cx="1270000" cy="1270000"/></p:xfrm><a:graphic><a:graphicData><a:tbl><a:tblPr firstRow="1" lastRow="1" firstCol="1" lastCol="1" bandRow="1" bandCol="true"><a:tableStyleId> {5C22544A-7EE6-4342-B048-85BDC9FD1C3A} </a:tableStyleId></a:tblPr><a:tblGrid><a:gridCol w="635000"/><a:gridCol w="nan"/></a:tblGrid>
<a:tr h="370840"><a:tc gridSpan="2" rowSpan="0"><a:txBody><a:p><a:r><a:t>cell</a:t></a:r></a:p></a:txBody><a:tcPr marL="0" marT="x" anchor="b"><a:lnL w="12700"><a:solidFill><a:srgbClr val="FF0000"/></a:solidFill></a:lnL><a:lnB><a:noFill/></a:lnB><a:noFill/><a:solidFill><a:schemeClr val="accent1"><a:lumMod val="20000"/><a:lumOff val="80000"/></a:schemeClr></a:solidFill></a:tcPr></a:tc><a:tc hMerge="1"/></a:tr>
<a:tr h="1"><a:tc vMerge="1"><a:txBody><a:p/></a:txBody></a:tc></a:tr></a:tbl></a:graphicData></a:graphic></p:graphicFrame>
<p:sp><p:nvSpPr><p:nvPr><p:ph idx="1"/></p:nvPr></p:nvSpPr><p:spPr/><p:txBody><a:p><a:r><a:t>inherits</a:t></a:r></a:p></p:txBody></p:sp>
<p:pic><p:blipFill><a:blip r:embed="rIdX"/></p:blipFill><p:spPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="1" cy="1"/></a:xfrm><a:ln><a:solidFill><a:srgbClr val="123456"/></a:solidFill></a:ln></p:spPr></p:pic>
</p:spTree></p:cSld></p:sld>'''

SLIDE_RELS = '''<Relationships><Relationship Id="rIdL" Target="../slideLayouts/slideLayout1.xml"/><Relationship Id="rIdB" Target="../media/image1.png"/><Relationship Id="rIdP" Target="../media/image2.emf"/><Relationship Id="rIdX" Target="http://x/y.png" TargetMode="External"/></Relationships>'''

LAYOUT = '''<p:sldLayout showMasterSp="1"><p:cSld><p:spTree><p:sp><p:nvSpPr><p:nvPr><p:ph type="body" idx="1"/></p:nvPr></p:nvSpPr><p:spPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="5000000" cy="3000000"/></a:xfrm></p:spPr><p:txBody><a:bodyPr anchor="b" bIns="12700"/><a:lstStyle><a:lvl1pPr><a:buNone/><a:defRPr sz="2800"/></a:lvl1pPr></a:lstStyle></p:txBody></p:sp><p:sp><p:spPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="100" cy="100"/></a:xfrm><a:solidFill><a:srgbClr val="ABCDEF"/></a:solidFill></p:spPr></p:sp></p:spTree></p:cSld></p:sldLayout>'''

MASTER = '''<p:sldMaster><p:cSld><p:bg><p:bgRef idx="1001"><a:schemeClr val="bg1"/></p:bgRef></p:bg><p:spTree><p:sp><p:nvSpPr><p:nvPr><p:ph type="title"/></p:nvPr></p:nvSpPr><p:spPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="9144000" cy="1000000"/></a:xfrm></p:spPr><p:txBody><a:bodyPr lIns="91440"/></p:txBody></p:sp><p:pic><p:blipFill><a:blip r:embed="rIdP"/></p:blipFill><p:spPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="100" cy="100"/></a:xfrm></p:spPr></p:pic><p:pic><p:blipFill><a:blip r:embed="rIdE"/></p:blipFill><p:spPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="100" cy="100"/></a:xfrm></p:spPr></p:pic></p:spTree></p:cSld><p:clrMap bg1="lt1" tx1="dk1" bg2="lt2" tx2="dk2" accent1="accent1" hlink="hlink"/><p:txStyles><p:titleStyle><a:lvl1pPr algn="ctr"><a:defRPr sz="4400"><a:latin typeface="+mn-lt"/></a:defRPr></a:lvl1pPr></p:titleStyle><p:bodyStyle><a:lvl1pPr><a:buFont typeface="Arial"/><a:buChar char="&#8226;"/><a:defRPr sz="3200"/></a:lvl1pPr></p:bodyStyle><p:otherStyle><a:lvl1pPr><a:defRPr sz="1800"/></a:lvl1pPr></p:otherStyle></p:txStyles></p:sldMaster>'''

THEME = '''<a:theme><a:themeElements><a:clrScheme><a:dk1><a:sysClr val="windowText" lastClr="000000"/></a:dk1><a:lt1><a:srgbClr val="FFFFFF"/></a:lt1><a:dk2><a:srgbClr val="44546A"/></a:dk2><a:lt2><a:srgbClr val="E7E6E6"/></a:lt2><a:accent1><a:srgbClr val="4472C4"/></a:accent1><a:accent2><a:srgbClr val="ED7D31"/></a:accent2><a:hlink><a:srgbClr val="0563C1"/></a:hlink></a:clrScheme><a:fontScheme><a:majorFont><a:latin typeface="Calibri Light"/></a:majorFont><a:minorFont><a:latin typeface="Calibri"/></a:minorFont></a:fontScheme><a:fmtScheme><a:lnStyleLst><a:ln w="6350"/><a:ln w="12700"/><a:ln w="19050"/></a:lnStyleLst></a:fmtScheme></a:themeElements></a:theme>'''


def main():
    corpus = os.path.join(HERE, 'corpus')
    os.makedirs(corpus, exist_ok=True)
    with open(METAFILE, 'rb') as f:
        picture = f.read()
    parts = '\0'.join([PRESENTATION, SLIDE, SLIDE_RELS, LAYOUT, MASTER, THEME]).encode('utf-8')
    with open(os.path.join(corpus, 'parts.xml'), 'wb') as out:
        out.write(b'\0' + parts + b'\0' + picture)
    with open(os.path.join(corpus, 'png_picture.xml'), 'wb') as out:
        out.write(b'\0' + parts + b'\0\x89PNG\r\n\x1a\n')
    with open(os.path.join(corpus, 'small.xml'), 'wb') as out:
        out.write(b'\0<p:presentation><p:sldIdLst><p:sldId r:id="rId1"/></p:sldIdLst>'
                  b'</p:presentation>\0<p:sld><p:cSld><p:spTree><p:sp><p:spPr><a:xfrm><a:off '
                  b'x="0" y="0"/><a:ext cx="1" cy="1"/></a:xfrm></p:spPr><p:txBody><a:p><a:r>'
                  b'<a:t>x</a:t></a:r></a:p></p:txBody></p:sp></p:spTree></p:cSld></p:sld>')
    for name in sorted(os.listdir(FIXTURES)):
        if name.endswith('.pptx'):
            with open(os.path.join(FIXTURES, name), 'rb') as source:
                data = source.read()
            with open(os.path.join(corpus, name), 'wb') as out:
                out.write(b'\x01' + data)


if __name__ == '__main__':
    main()

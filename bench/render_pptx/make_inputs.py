#!/usr/bin/env python3
"""Writes .pptx decks of 2 to 1000 slides (a title and bullets in levels on every slide, a
table every third slide, a picture every second one, a master logo and a slide-number field)
and one deck of 1000 slides whose master carries a 2 MiB logo, into OUT_DIR: make_inputs.py
OUT_DIR."""
import os
import sys
import zipfile

sys.dont_write_bytecode = True  # leaves no __pycache__ in the tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'tests', 'fixtures'))
from flat_odf import lorem, noise_png  # noqa: E402

SLIDES = [2, 5, 10, 20, 50, 100, 200, 400, 700, 1000]
NS = ('xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" '
      'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" '
      'xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main"')
REL = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships'
DECL = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
CT = 'application/vnd.openxmlformats-officedocument.presentationml'


def rels(items):
    return (DECL + '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
            + ''.join(f'<Relationship Id="{i}" Type="{REL}/{t}" Target="{target}"/>' for i, t, target in items)
            + '</Relationships>')


def xfrm(x, y, w, h):
    return f'<a:xfrm><a:off x="{x}" y="{y}"/><a:ext cx="{w}" cy="{h}"/></a:xfrm>'


def placeholder(kind, idx, body, frame=''):
    return (f'<p:sp><p:nvSpPr><p:cNvPr id="{idx + 2}" name="{kind}"/><p:cNvSpPr/><p:nvPr><p:ph type="{kind}" idx="{idx}"/></p:nvPr></p:nvSpPr>'
            f'<p:spPr>{frame}</p:spPr><p:txBody><a:bodyPr/><a:lstStyle/>{body}</p:txBody></p:sp>')


def para(text, level=0, props=''):
    return f'<a:p><a:pPr lvl="{level}"/><a:r><a:rPr lang="en-US"{props}/><a:t>{text}</a:t></a:r></a:p>'


def picture(rel, x, y, w, h, pid):
    return (f'<p:pic><p:nvPicPr><p:cNvPr id="{pid}" name="Picture" descr="chart"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr>'
            f'<p:blipFill><a:blip r:embed="{rel}"/><a:stretch><a:fillRect/></a:stretch></p:blipFill>'
            f'<p:spPr>{xfrm(x, y, w, h)}<a:prstGeom prst="rect"><a:avLst/></a:prstGeom></p:spPr></p:pic>')


def table(n):
    grid = ''.join('<a:gridCol w="1828800"/>' for _ in range(4))
    rows = []
    for r in range(3):
        cells = ''.join(f'<a:tc><a:txBody><a:bodyPr/><a:lstStyle/><a:p><a:r><a:rPr lang="en-US" sz="1400"/><a:t>r{r}c{c} {n}</a:t></a:r></a:p></a:txBody><a:tcPr/></a:tc>' for c in range(4))
        rows.append(f'<a:tr h="370840">{cells}</a:tr>')
    return ('<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id="9" name="Table"/><p:cNvGraphicFramePr/><p:nvPr/></p:nvGraphicFramePr>'
            f'<p:xfrm><a:off x="838200" y="4500000"/><a:ext cx="7315200" cy="1112520"/></p:xfrm>'
            '<a:graphic><a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/table"><a:tbl>'
            '<a:tblPr firstRow="1" bandRow="1"><a:tableStyleId>{5C22544A-7EE6-4342-B048-85BDC9FD1C3A}</a:tableStyleId></a:tblPr>'
            f'<a:tblGrid>{grid}</a:tblGrid>{"".join(rows)}</a:tbl></a:graphicData></a:graphic></p:graphicFrame>')


def slide(n, pictures):
    body = ''.join(para(lorem(n + i, 9), i % 3) for i in range(5))
    shapes = [placeholder('title', 0, para(f'Slide {n + 1}: {lorem(n, 3)}')),
              placeholder('body', 1, body),
              ('<p:sp><p:nvSpPr><p:cNvPr id="8" name="Number"/><p:cNvSpPr txBox="1"/><p:nvPr/></p:nvSpPr>'
               f'<p:spPr>{xfrm(8000000, 6300000, 900000, 400000)}</p:spPr><p:txBody><a:bodyPr/><a:lstStyle/>'
               '<a:p><a:fld id="{B6F15528-21DE-4FAA-801E-634DDDAF4B2B}" type="slidenum"><a:rPr lang="en-US"/><a:t>1</a:t></a:fld></a:p></p:txBody></p:sp>')]
    slide_rels = [('rIdL', 'slideLayout', '../slideLayouts/slideLayout1.xml')]
    if n % 3 == 2:
        shapes.append(table(n))
    if n % 2 == 1:
        shapes.append(picture('rIdPic', 6400000, 1600000, 2286000, 1714500, 10))
        slide_rels.append(('rIdPic', 'image', f'../media/picture{n % pictures}.png'))
    xml = (DECL + f'<p:sld {NS}><p:cSld><p:spTree><p:nvGrpSpPr><p:cNvPr id="1" name=""/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>'
           f'<p:grpSpPr/>{"".join(shapes)}</p:spTree></p:cSld><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sld>')
    return xml, rels(slide_rels)


THEME = (DECL + f'<a:theme {NS} name="Bench"><a:themeElements><a:clrScheme name="Bench">'
         '<a:dk1><a:sysClr val="windowText" lastClr="000000"/></a:dk1><a:lt1><a:sysClr val="window" lastClr="FFFFFF"/></a:lt1>'
         '<a:dk2><a:srgbClr val="44546A"/></a:dk2><a:lt2><a:srgbClr val="E7E6E6"/></a:lt2>'
         + ''.join(f'<a:accent{i}><a:srgbClr val="{c}"/></a:accent{i}>' for i, c in
                   enumerate(['4472C4', 'ED7D31', 'A5A5A5', 'FFC000', '5B9BD5', '70AD47'], 1))
         + '<a:hlink><a:srgbClr val="0563C1"/></a:hlink><a:folHlink><a:srgbClr val="954F72"/></a:folHlink></a:clrScheme>'
         '<a:fontScheme name="Bench"><a:majorFont><a:latin typeface="Liberation Sans"/><a:ea typeface=""/><a:cs typeface=""/></a:majorFont>'
         '<a:minorFont><a:latin typeface="Liberation Serif"/><a:ea typeface=""/><a:cs typeface=""/></a:minorFont></a:fontScheme>'
         '<a:fmtScheme name="Bench"><a:fillStyleLst><a:solidFill><a:schemeClr val="phClr"/></a:solidFill><a:solidFill><a:schemeClr val="phClr"/></a:solidFill><a:solidFill><a:schemeClr val="phClr"/></a:solidFill></a:fillStyleLst>'
         '<a:lnStyleLst><a:ln w="6350"><a:solidFill><a:schemeClr val="phClr"/></a:solidFill></a:ln><a:ln w="12700"><a:solidFill><a:schemeClr val="phClr"/></a:solidFill></a:ln><a:ln w="19050"><a:solidFill><a:schemeClr val="phClr"/></a:solidFill></a:ln></a:lnStyleLst>'
         '<a:effectStyleLst><a:effectStyle><a:effectLst/></a:effectStyle><a:effectStyle><a:effectLst/></a:effectStyle><a:effectStyle><a:effectLst/></a:effectStyle></a:effectStyleLst>'
         '<a:bgFillStyleLst><a:solidFill><a:schemeClr val="phClr"/></a:solidFill><a:solidFill><a:schemeClr val="phClr"/></a:solidFill><a:solidFill><a:schemeClr val="phClr"/></a:solidFill></a:bgFillStyleLst>'
         '</a:fmtScheme></a:themeElements></a:theme>')


def master(logo):
    title = placeholder('title', 0, '', xfrm(838200, 365125, 7467600, 1325563))
    body = placeholder('body', 1, '', xfrm(838200, 1825625, 5400000, 4351338))
    logo_pic = picture('rIdLogo', 7900000, 150000, 1000000, 1000000, 20) if logo else ''
    styles = ('<p:txStyles><p:titleStyle><a:lvl1pPr algn="l"><a:defRPr sz="3600" b="1"><a:solidFill><a:schemeClr val="tx1"/></a:solidFill><a:latin typeface="+mj-lt"/></a:defRPr></a:lvl1pPr></p:titleStyle>'
              '<p:bodyStyle>' + ''.join(f'<a:lvl{i}pPr marL="{228600 + 457200 * (i - 1)}" indent="-228600"><a:buFont typeface="Arial"/><a:buChar char="&#8226;"/><a:defRPr sz="{2400 - 200 * i}"><a:solidFill><a:schemeClr val="tx1"/></a:solidFill><a:latin typeface="+mn-lt"/></a:defRPr></a:lvl{i}pPr>' for i in range(1, 4))
              + '</p:bodyStyle><p:otherStyle><a:lvl1pPr><a:defRPr sz="1800"/></a:lvl1pPr></p:otherStyle></p:txStyles>')
    return (DECL + f'<p:sldMaster {NS}><p:cSld><p:bg><p:bgPr><a:solidFill><a:srgbClr val="F4F7FB"/></a:solidFill><a:effectLst/></p:bgPr></p:bg>'
            '<p:spTree><p:nvGrpSpPr><p:cNvPr id="1" name=""/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/>'
            f'{title}{body}{logo_pic}</p:spTree></p:cSld>'
            '<p:clrMap bg1="lt1" tx1="dk1" bg2="lt2" tx2="dk2" accent1="accent1" accent2="accent2" accent3="accent3" accent4="accent4" accent5="accent5" accent6="accent6" hlink="hlink" folHlink="folHlink"/>'
            f'<p:sldLayoutIdLst><p:sldLayoutId id="2147483649" r:id="rIdL1"/></p:sldLayoutIdLst>{styles}</p:sldMaster>')


LAYOUT = (DECL + f'<p:sldLayout {NS} type="obj" preserve="1"><p:cSld name="Title and Content"><p:spTree><p:nvGrpSpPr><p:cNvPr id="1" name=""/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/>'
          + placeholder('title', 0, '') + placeholder('body', 1, '')
          + '</p:spTree></p:cSld><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sldLayout>')


def write(path, count, logo_bytes=None, pictures=8):
    types = [('/ppt/presentation.xml', f'{CT}.presentation.main+xml'),
             ('/ppt/slideMasters/slideMaster1.xml', f'{CT}.slideMaster+xml'),
             ('/ppt/slideLayouts/slideLayout1.xml', f'{CT}.slideLayout+xml'),
             ('/ppt/theme/theme1.xml', 'application/vnd.openxmlformats-officedocument.theme+xml')]
    types += [(f'/ppt/slides/slide{i + 1}.xml', f'{CT}.slide+xml') for i in range(count)]
    content_types = (DECL + '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
                     '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
                     '<Default Extension="xml" ContentType="application/xml"/><Default Extension="png" ContentType="image/png"/>'
                     + ''.join(f'<Override PartName="{n}" ContentType="{t}"/>' for n, t in types) + '</Types>')
    ids = ''.join(f'<p:sldId id="{256 + i}" r:id="rIdS{i + 1}"/>' for i in range(count))
    presentation = (DECL + f'<p:presentation {NS}><p:sldMasterIdLst><p:sldMasterId id="2147483648" r:id="rIdM"/></p:sldMasterIdLst>'
                    f'<p:sldIdLst>{ids}</p:sldIdLst><p:sldSz cx="9144000" cy="6858000" type="screen4x3"/><p:notesSz cx="6858000" cy="9144000"/></p:presentation>')
    presentation_rels = rels([('rIdM', 'slideMaster', 'slideMasters/slideMaster1.xml'), ('rIdT', 'theme', 'theme/theme1.xml')]
                             + [(f'rIdS{i + 1}', 'slide', f'slides/slide{i + 1}.xml') for i in range(count)])
    master_rels = [('rIdL1', 'slideLayout', '../slideLayouts/slideLayout1.xml'), ('rIdT', 'theme', '../theme/theme1.xml')]
    if logo_bytes is not None:
        master_rels.append(('rIdLogo', 'image', '../media/logo.png'))
    with zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED) as z:
        z.writestr('[Content_Types].xml', content_types)
        z.writestr('_rels/.rels', rels([('rId1', 'officeDocument', 'ppt/presentation.xml')]))
        z.writestr('ppt/presentation.xml', presentation)
        z.writestr('ppt/_rels/presentation.xml.rels', presentation_rels)
        z.writestr('ppt/theme/theme1.xml', THEME)
        z.writestr('ppt/slideMasters/slideMaster1.xml', master(logo_bytes is not None))
        z.writestr('ppt/slideMasters/_rels/slideMaster1.xml.rels', rels(master_rels))
        z.writestr('ppt/slideLayouts/slideLayout1.xml', LAYOUT)
        z.writestr('ppt/slideLayouts/_rels/slideLayout1.xml.rels', rels([('rIdM', 'slideMaster', '../slideMasters/slideMaster1.xml')]))
        for i in range(count):
            xml, slide_rels = slide(i, pictures)
            z.writestr(f'ppt/slides/slide{i + 1}.xml', xml)
            z.writestr(f'ppt/slides/_rels/slide{i + 1}.xml.rels', slide_rels)
        for i in range(pictures):
            z.writestr(f'ppt/media/picture{i}.png', noise_png(120, 90, i))
        if logo_bytes is not None:
            z.writestr('ppt/media/logo.png', logo_bytes)


def main():
    out = sys.argv[1]
    small_logo = noise_png(64, 64, 99)
    for count in SLIDES:
        write(os.path.join(out, f'deck{count:04d}.pptx'), count, small_logo)
    # A 2 MiB logo on the master of 1000 slides: noise does not compress, so it stays 2 MiB.
    write(os.path.join(out, 'logo1000.pptx'), 1000, noise_png(836, 836, 7))


if __name__ == '__main__':
    main()

#!/usr/bin/env python3
"""Writes flat OpenDocument presentations of 2 to 2000 slides (a title, a bulleted body with a
bold run, a small table, a picture on every third slide, a shaded rectangle) and one of 2000
slides whose master carries a picture logo, into OUT_DIR, and converts them to PowerPoint
97-2003 .ppt files with LibreOffice: make_inputs.py OUT_DIR."""
import os
import sys

sys.dont_write_bytecode = True  # leaves no __pycache__ in the tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'tests', 'fixtures'))
import flat_odf  # noqa: E402

SLIDES = [2, 5, 10, 20, 50, 100, 200, 500, 1000, 2000]
PREFIXES = ('office', 'style', 'text', 'table', 'draw', 'presentation', 'fo', 'xlink', 'dc',
            'meta', 'svg')


def head(logo):
    png = flat_odf.b64(flat_odf.noise_png(64, 48, 7))
    logo_frame = (f'<draw:frame svg:x="22cm" svg:y="17cm" svg:width="3cm" svg:height="1.8cm">'
                  f'<draw:image><office:binary-data>{png}</office:binary-data></draw:image>'
                  '</draw:frame>') if logo else ''
    return (flat_odf.XML_DECL + flat_odf.root(PREFIXES, kind='presentation') + '''
<office:styles>
<draw:gradient draw:name="G" draw:style="linear" draw:start-color="#1f4e79" draw:end-color="#9dc3e6" draw:angle="0" draw:border="0%"/>
</office:styles>
<office:automatic-styles>
<style:page-layout style:name="PM1"><style:page-layout-properties fo:page-width="25.4cm" fo:page-height="19.05cm"/></style:page-layout>
<style:style style:name="grad" style:family="graphic"><style:graphic-properties draw:fill="gradient" draw:fill-gradient-name="G"/></style:style>
<style:style style:name="Em" style:family="text"><style:text-properties fo:font-weight="bold" fo:color="#c00000"/></style:style>
</office:automatic-styles>
<office:master-styles><style:master-page style:name="Default" style:page-layout-name="PM1">''' +
            logo_frame + '''</style:master-page></office:master-styles>
<office:body><office:presentation>
''')


def slide(n, pictures):
    png = flat_odf.b64(flat_odf.noise_png(40, 30, n))
    picture = (f'<draw:frame svg:x="17cm" svg:y="12cm" svg:width="6cm" svg:height="4.5cm">'
               f'<draw:image><office:binary-data>{png}</office:binary-data></draw:image></draw:frame>'
               ) if pictures and n % 3 == 0 else ''
    rows = ''.join('<table:table-row>' + ''.join(
        f'<table:table-cell><text:p>r{r}c{c}</text:p></table:table-cell>' for c in range(3)) +
        '</table:table-row>' for r in range(3))
    return f'''<draw:page draw:name="s{n}" draw:master-page-name="Default">
<draw:frame presentation:class="title" svg:x="2cm" svg:y="1cm" svg:width="21cm" svg:height="3cm"><draw:text-box><text:p>Slide {n}: {flat_odf.lorem(n, 4)}</text:p></draw:text-box></draw:frame>
<draw:frame presentation:class="outline" svg:x="2cm" svg:y="4.5cm" svg:width="13cm" svg:height="7cm"><draw:text-box><text:list>
<text:list-item><text:p>{flat_odf.lorem(n + 1, 12)} <text:span text:style-name="Em">bold</text:span></text:p></text:list-item>
<text:list-item><text:p>{flat_odf.lorem(n + 2, 10)}</text:p></text:list-item>
<text:list-item><text:p>{flat_odf.lorem(n + 3, 8)}</text:p></text:list-item></text:list></draw:text-box></draw:frame>
<draw:frame svg:x="2cm" svg:y="12cm" svg:width="12cm" svg:height="4cm"><table:table><table:table-column table:number-columns-repeated="3"/>{rows}</table:table></draw:frame>
<draw:custom-shape draw:style-name="grad" svg:x="17cm" svg:y="4.5cm" svg:width="6cm" svg:height="3cm"><draw:enhanced-geometry draw:type="rectangle"/></draw:custom-shape>
{picture}</draw:page>'''


def deck(path, count, logo):
    pages = '\n'.join(slide(n, not logo) for n in range(count))
    return flat_odf.write(path, head(logo) + pages + '\n</office:presentation></office:body></office:document>\n')


def main():
    out = sys.argv[1]
    sources = [deck(os.path.join(out, f'ppt{n:04d}.fodp'), n, False) for n in SLIDES]
    sources.append(deck(os.path.join(out, 'logo2000.fodp'), 2000, True))
    flat_odf.convert(sources, 'ppt:MS PowerPoint 97', out, profile=os.path.join(out, 'profile'))


if __name__ == '__main__':
    main()

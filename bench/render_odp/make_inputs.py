#!/usr/bin/env python3
"""Writes OpenDocument presentations of 2 to 2000 pages into OUT_DIR: each page a title, a text
frame with a list, a table and a picture over a master page of a band, a footer and a page
number; and one of 2000 pages whose master page carries a logo picture every page shares. The
packages are zipped here, as LibreOffice writes them: make_inputs.py OUT_DIR."""
import os
import sys
import zipfile

sys.dont_write_bytecode = True  # leaves no __pycache__ in the tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'tests',
                                'fixtures'))
from flat_odf import NAMESPACES, XML_DECL, lorem, noise_png, png  # noqa: E402

PAGES = [2, 5, 10, 20, 50, 100, 200, 500, 1000, 2000]
PREFIXES = ('office', 'style', 'text', 'table', 'draw', 'presentation', 'fo', 'xlink', 'svg')
DECLS = ' '.join(f'xmlns:{p}="{NAMESPACES[p]}"' for p in PREFIXES)
MANIFEST_NS = 'urn:oasis:names:tc:opendocument:xmlns:manifest:1.0'


def styles(logo):
    picture = ('<draw:frame draw:style-name="gr0" svg:x="24cm" svg:y="0.2cm" svg:width="3cm" '
               'svg:height="1.2cm"><draw:image xlink:href="Pictures/logo.png" '
               'xlink:type="simple" xlink:show="embed" xlink:actuate="onLoad"/></draw:frame>'
               if logo else '')
    return (XML_DECL + f'<office:document-styles {DECLS} office:version="1.3">'
            '<office:styles><style:style style:name="gr0" style:family="graphic">'
            '<style:graphic-properties draw:fill="none" draw:stroke="none"/></style:style>'
            '<style:style style:name="band" style:family="graphic"><style:graphic-properties '
            'draw:fill="solid" draw:fill-color="#1f3864" draw:stroke="none"/>'
            '<style:text-properties fo:color="#ffffff" fo:font-size="14pt"/></style:style>'
            '</office:styles><office:automatic-styles>'
            '<style:page-layout style:name="PM1"><style:page-layout-properties '
            'fo:page-width="28cm" fo:page-height="15.75cm"/></style:page-layout>'
            '<style:style style:name="Mdp1" style:family="drawing-page">'
            '<style:drawing-page-properties draw:fill="solid" draw:fill-color="#f4f6fa"/>'
            '</style:style></office:automatic-styles><office:master-styles>'
            '<style:master-page style:name="Default" style:page-layout-name="PM1" '
            'draw:style-name="Mdp1"><draw:rect draw:style-name="band" svg:x="0cm" svg:y="0cm" '
            'svg:width="28cm" svg:height="1.6cm"><text:p>Benchmark deck</text:p></draw:rect>' +
            picture +
            '<draw:frame presentation:class="footer" svg:x="9cm" svg:y="14.2cm" '
            'svg:width="10cm" svg:height="1.2cm"><draw:text-box><text:p><presentation:footer/>'
            '</text:p></draw:text-box></draw:frame>'
            '<draw:frame presentation:class="page-number" svg:x="21cm" svg:y="14.2cm" '
            'svg:width="6cm" svg:height="1.2cm"><draw:text-box><text:p>'
            '<text:page-number>&lt;number&gt;</text:page-number></text:p></draw:text-box>'
            '</draw:frame></style:master-page></office:master-styles></office:document-styles>')


def page(n, pictures):
    picture = (f'<draw:frame svg:x="17cm" svg:y="6cm" svg:width="9cm" svg:height="6cm">'
               f'<draw:image xlink:href="Pictures/p{n % pictures}.png" xlink:type="simple" '
               f'xlink:show="embed" xlink:actuate="onLoad"/></draw:frame>' if pictures else '')
    rows = ''.join('<table:table-row>' + ''.join(
        f'<table:table-cell><text:p>r{r}c{c} {n}</text:p></table:table-cell>' for c in range(4)) +
        '</table:table-row>' for r in range(4))
    items = ''.join(f'<text:list-item><text:p>{lorem(n + i, 12)}</text:p></text:list-item>'
                    for i in range(4))
    return (f'<draw:page draw:name="page{n + 1}" draw:style-name="dp1" '
            f'draw:master-page-name="Default" presentation:use-footer-name="ftr1">'
            f'<draw:frame presentation:class="title" svg:x="1cm" svg:y="2cm" svg:width="26cm" '
            f'svg:height="2cm"><draw:text-box><text:p>Slide {n + 1}: {lorem(n, 5)}</text:p>'
            f'</draw:text-box></draw:frame>'
            f'<draw:frame presentation:class="outline" svg:x="1cm" svg:y="4.5cm" svg:width="15cm" '
            f'svg:height="5cm"><draw:text-box><text:list>{items}</text:list></draw:text-box>'
            f'</draw:frame>'
            f'<draw:frame svg:x="1cm" svg:y="10cm" svg:width="15cm" svg:height="4cm">'
            f'<table:table><table:table-column table:number-columns-repeated="4"/>{rows}'
            f'</table:table></draw:frame>'
            f'<draw:custom-shape svg:x="17cm" svg:y="2cm" svg:width="4cm" svg:height="3cm">'
            f'<text:p>shape {n}</text:p><draw:enhanced-geometry draw:type="round-rectangle"/>'
            f'</draw:custom-shape>{picture}</draw:page>')


def content(pages, pictures):
    return (XML_DECL + f'<office:document-content {DECLS} office:version="1.3">'
            '<office:automatic-styles><style:style style:name="dp1" style:family="drawing-page">'
            '<style:drawing-page-properties presentation:display-footer="true" '
            'presentation:display-page-number="true"/></style:style></office:automatic-styles>'
            '<office:body><office:presentation><presentation:footer-decl presentation:name="ftr1">'
            'Vemra benchmark</presentation:footer-decl>' +
            ''.join(page(n, pictures) for n in range(pages)) +
            '</office:presentation></office:body></office:document-content>')


def write_odp(path, pages, pictures, logo):
    files = {f'Pictures/p{i}.png': noise_png(64, 48, i) for i in range(pictures)}
    if logo:
        files['Pictures/logo.png'] = png(300, 120, (0x1f, 0x38, 0x64))
    manifest = (XML_DECL + f'<manifest:manifest xmlns:manifest="{MANIFEST_NS}" '
                'manifest:version="1.3"><manifest:file-entry manifest:full-path="/" '
                'manifest:media-type="application/vnd.oasis.opendocument.presentation"/>' +
                ''.join(f'<manifest:file-entry manifest:full-path="{name}" '
                        'manifest:media-type="image/png"/>' for name in files) +
                '<manifest:file-entry manifest:full-path="content.xml" manifest:media-type="text/xml"/>'
                '<manifest:file-entry manifest:full-path="styles.xml" manifest:media-type="text/xml"/>'
                '</manifest:manifest>')
    with zipfile.ZipFile(path, 'w') as z:
        z.writestr('mimetype', 'application/vnd.oasis.opendocument.presentation',
                   compress_type=zipfile.ZIP_STORED)
        z.writestr('content.xml', content(pages, pictures), compress_type=zipfile.ZIP_DEFLATED)
        z.writestr('styles.xml', styles(logo), compress_type=zipfile.ZIP_DEFLATED)
        for name, data in files.items():
            z.writestr(name, data, compress_type=zipfile.ZIP_STORED)
        z.writestr('META-INF/manifest.xml', manifest, compress_type=zipfile.ZIP_DEFLATED)


def main():
    out = sys.argv[1]
    for pages in PAGES:
        write_odp(os.path.join(out, f'deck{pages:04d}.odp'), pages, min(pages, 40), False)
    write_odp(os.path.join(out, 'logo2000.odp'), 2000, 0, True)


if __name__ == '__main__':
    main()

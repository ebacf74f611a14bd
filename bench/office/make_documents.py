#!/usr/bin/env python3
"""Writes the benchmark's source documents (flat OpenDocument) into a folder: COUNT text
documents, spreadsheets and presentations of growing size, with headings, lists, tables, several
sheets, notes and non-Latin text. SET "small" makes documents of a few pages (tens of KB once
converted), "large" ones of hundreds of pages, thousands of rows on more sheets and hundreds of
slides (a few hundred KB to a few MB). run.sh converts them with LibreOffice into every format."""
import sys

folder, count = sys.argv[1], int(sys.argv[2])
size = sys.argv[3] if len(sys.argv) > 3 else "small"
# Per document d: the scale of its sections, rows and slides, and its number of sheets.
if size == "large":
    def scale_of(d):
        return 40 + d * 12
    sheet_count = 6
else:
    def scale_of(d):
        return 1 + d * 3
    sheet_count = 3
NS = ('xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
      'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" '
      'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" '
      'xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" '
      'xmlns:presentation="urn:oasis:names:tc:opendocument:xmlns:presentation:1.0" '
      'xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" '
      'xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" '
      'xmlns:dc="http://purl.org/dc/elements/1.1/"')
WORDS = ("report quarter region sales growth customer product market value team plan review "
         "Отчёт квартал рост Καλημέρα κόσμε 売上 成長").split()


def sentence(i, n):
    return " ".join(WORDS[(i * 7 + k) % len(WORDS)] for k in range(n))


def doc(mime, body, title):
    return (f'<?xml version="1.0" encoding="UTF-8"?>\n<office:document {NS} office:version="1.3" '
            f'office:mimetype="{mime}"><office:meta><dc:title>{title}</dc:title></office:meta>'
            f'<office:styles/><office:master-styles><style:master-page style:name="Default"/>'
            f'</office:master-styles><office:body>{body}</office:body></office:document>')


for d in range(count):
    scale = scale_of(d)
    parts = []
    for s in range(scale * 4):
        parts.append(f'<text:h text:outline-level="1">Section {s}</text:h>')
        parts.extend(f'<text:p>{sentence(s * 10 + p, 25)}</text:p>' for p in range(8))
        parts.append('<text:list>' + ''.join(
            f'<text:list-item><text:p>{sentence(p, 6)}</text:p></text:list-item>' for p in range(4))
            + '</text:list>')
        parts.append('<table:table><table:table-column table:number-columns-repeated="3"/>' + ''.join(
            '<table:table-row>' + ''.join(
                f'<table:table-cell><text:p>{sentence(r + c, 2)}</text:p></table:table-cell>'
                for c in range(3)) + '</table:table-row>' for r in range(4)) + '</table:table>')
    with open(f"{folder}/text{d:02}.fodt", "w") as f:
        f.write(doc("application/vnd.oasis.opendocument.text",
                    "<office:text>" + "".join(parts) + "</office:text>", f"Text {d}"))

    sheets = []
    for t in range(sheet_count):
        rows = []
        for r in range(scale * 60):
            cells = f'<table:table-cell office:value-type="string"><text:p>{sentence(r, 3)}</text:p></table:table-cell>'
            cells += ''.join(f'<table:table-cell office:value-type="float" office:value="{r * c + 0.5}">'
                             f'<text:p>{r * c + 0.5}</text:p></table:table-cell>' for c in range(1, 6))
            rows.append(f'<table:table-row>{cells}</table:table-row>')
        sheets.append(f'<table:table table:name="Sheet{t}">' + "".join(rows) + '</table:table>')
    with open(f"{folder}/sheet{d:02}.fods", "w") as f:
        f.write(doc("application/vnd.oasis.opendocument.spreadsheet",
                    "<office:spreadsheet>" + "".join(sheets) + "</office:spreadsheet>", f"Sheet {d}"))

    slides = []
    for s in range(scale * 3):
        frame = ('<draw:frame presentation:class="{c}" svg:x="2cm" svg:y="{y}cm" svg:width="20cm" '
                 'svg:height="4cm"><draw:text-box>{t}</draw:text-box></draw:frame>')
        body = "".join(f"<text:p>{sentence(s + k, 8)}</text:p>" for k in range(5))
        slides.append(f'<draw:page draw:name="p{s}" draw:master-page-name="Default">'
                      + frame.format(c="title", y=1, t=f"<text:p>Slide {s} {sentence(s, 3)}</text:p>")
                      + frame.format(c="outline", y=6, t=body)
                      + '<presentation:notes>' + frame.format(c="notes", y=12, t=f"<text:p>{sentence(s, 10)}</text:p>")
                      + '</presentation:notes></draw:page>')
    with open(f"{folder}/slides{d:02}.fodp", "w") as f:
        f.write(doc("application/vnd.oasis.opendocument.presentation",
                    "<office:presentation>" + "".join(slides) + "</office:presentation>", f"Slides {d}"))

#!/usr/bin/env python3
"""Writes the benchmark's source documents as flat OpenDocument files for LibreOffice to export:
text documents of 30 pages in several fonts (some with Greek, Cyrillic and Chinese lines) and
presentations of 20 slides. Usage: make_corpus.py OUTPUT_DIR"""
import os
import random
import sys
from pathlib import Path
from xml.sax.saxutils import escape

sys.dont_write_bytecode = True  # leaves no __pycache__ in the tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'tests', 'fixtures'))
from flat_odf import XML_DECL, root  # noqa: E402

WORDS = ("library document search index folder scan text title page report letter invoice "
         "contract budget quarter result review meeting summary project schedule design "
         "system value number table chart figure section chapter note appendix").split()
EXTRA = ["Καλημέρα κόσμε, η αναφορά είναι έτοιμη.", "Добрый день, отчёт готов.", "你好世界，报告已准备好。"]
FONTS = ["DejaVu Sans", "DejaVu Serif", "DejaVu Sans Mono", "Noto Sans CJK SC"]

TEXT_HEAD = XML_DECL + root(("office", "style", "text", "fo", "svg", "dc"), sep="\n ") + """
 <office:meta><dc:title>{title}</dc:title></office:meta>
 <office:font-face-decls>{faces}</office:font-face-decls>
 <office:automatic-styles>{styles}</office:automatic-styles>
 <office:body><office:text>
"""


def sentence(rng: random.Random) -> str:
    words = [rng.choice(WORDS) for _ in range(rng.randint(6, 16))]
    return " ".join(words).capitalize() + "."


def text_document(rng: random.Random, title: str, pages: int) -> str:
    faces = "".join(f'<style:font-face style:name="{f}" svg:font-family="\'{f}\'"/>' for f in FONTS)
    styles = "".join(
        f'<style:style style:name="P{i}" style:family="paragraph"><style:text-properties '
        f'style:font-name="{f}" style:font-name-asian="{f}" fo:font-size="{11 + i}pt"/></style:style>'
        for i, f in enumerate(FONTS))
    styles += ('<style:style style:name="Break" style:family="paragraph">'
               '<style:paragraph-properties fo:break-before="page"/></style:style>')
    body = []
    for page in range(pages):
        body.append(f'<text:p text:style-name="Break">Page {page + 1} of {escape(title)}</text:p>')
        for _ in range(9):
            style = rng.randrange(len(FONTS) - 1)
            para = " ".join(sentence(rng) for _ in range(3))
            if rng.random() < 0.15:
                para += " " + rng.choice(EXTRA)
                style = 3 if "你" in para else style
            body.append(f'<text:p text:style-name="P{style}">{escape(para)}</text:p>')
    return (TEXT_HEAD.format(title=escape(title), faces=faces, styles=styles) + "\n".join(body) +
            "\n </office:text></office:body>\n</office:document>\n")


def presentation(rng: random.Random, title: str, slides: int) -> str:
    head = (XML_DECL + root(("office", "draw", "text", "svg", "dc"), "presentation", "\n ") + """
 <office:meta><dc:title>""" + escape(title) + """</dc:title></office:meta>
 <office:body><office:presentation>
""")
    body = []
    for s in range(slides):
        frames = [f'<draw:frame svg:x="2cm" svg:y="1cm" svg:width="24cm" svg:height="2cm">'
                  f'<draw:text-box><text:p>Slide {s + 1}: {escape(sentence(rng))}</text:p>'
                  f'</draw:text-box></draw:frame>']
        for k in range(4):
            frames.append(f'<draw:frame svg:x="3cm" svg:y="{4 + 3 * k}cm" svg:width="22cm" '
                          f'svg:height="2.5cm"><draw:text-box><text:p>{escape(sentence(rng))}'
                          f'</text:p></draw:text-box></draw:frame>')
        body.append(f'<draw:page draw:name="s{s}">' + "".join(frames) + "</draw:page>")
    return head + "\n".join(body) + "\n </office:presentation></office:body>\n</office:document>\n"


def main() -> None:
    out = Path(sys.argv[1])
    out.mkdir(parents=True, exist_ok=True)
    rng = random.Random(9)
    for n in range(16):
        (out / f"text-{n:02d}.fodt").write_text(text_document(rng, f"Report {n}", 30), "utf-8")
    for n in range(6):
        (out / f"slides-{n:02d}.fodp").write_text(presentation(rng, f"Deck {n}", 20), "utf-8")


if __name__ == "__main__":
    main()

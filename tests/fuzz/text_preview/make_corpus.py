#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_text_preview: the text fixtures and small Markdown cases, each
prefixed with the byte that chooses the reading (bit 0: Markdown) and the search term."""
import pathlib

here = pathlib.Path(__file__).resolve().parent
fixtures = here.parents[1] / "fixtures" / "text"
corpus = here / "corpus"
corpus.mkdir(exist_ok=True)

markdown_cases = {
    "task_list": "- [x] done\n  - inner\n- [ ] todo\n",
    "ordered": "3. a\n4. b\n   1. c\n",
    "table": "| a | b |\n|---|:-:|\n| 1 |   |\n| *x* | `y` |\n",
    "code": "- item\n\n  ```\n  one\n\n  three\n  ```\n\n    indented\n",
    "spans": "*i* **b** ~s~ ~~t~~ `c` [l](x) ![alt](y) <b>h</b>\nsoft  \nhard\n",
    "entities": "&copy; &amp; &#65; &#x20AC; &#0; &nosuch; &#xD800;\n",
    "html_block": "<div>\n<script>alert(1)</script>\n</div>\n\n***\n\n> quote\n",
    "headings": "#\n\n# one\n###### six\nSetext\n===\n",
}
for name, text in markdown_cases.items():
    (corpus / f"md_{name}").write_bytes(b"\x03" + text.encode())
for path in sorted(fixtures.iterdir()):
    if path.suffix in (".md", ".txt"):
        prefix = b"\x01" if path.suffix == ".md" else b"\x00"
        (corpus / f"fixture_{path.name}").write_bytes(prefix + path.read_bytes())
(corpus / "plain_crlf").write_bytes(b"\x04abc\r\n\r\ndef\r\n\ta\rb\r\r\n")
(corpus / "plain_utf16be").write_bytes(b"\x00\xfe\xff\x00h\x00i\x00")

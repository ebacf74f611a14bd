#!/usr/bin/env python3
"""Makes the seed corpus of fuzz_xml: the XML parts of the .docx and .odt fixtures made by
LibreOffice, and small documents that reach the tokenizer's less common paths (references, CDATA,
comments, a document type declaration with entities, malformed tags, deep nesting)."""
import os
import zipfile

here = os.path.dirname(os.path.abspath(__file__))
fixtures = os.path.join(here, "..", "..", "fixtures", "formats")
out = os.path.join(here, "corpus")
os.makedirs(out, exist_ok=True)

def write(name, data):
    with open(os.path.join(out, name), "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode("utf-8"))

for package, parts in (("report.docx", ("word/_rels/document.xml.rels", "docProps/core.xml", "word/styles.xml",
                                        "word/document.xml")),
                       ("report.odt", ("meta.xml", "styles.xml", "META-INF/manifest.xml"))):
    with zipfile.ZipFile(os.path.join(fixtures, package)) as z:
        for part in parts:
            data = z.read(part)
            write(package.replace(".", "-") + "-" + part.replace("/", "-"), data[:4096])

write("references.xml", '<?xml version="1.0"?><t a="x&amp;y&#10;z">A &lt; B &#x1F600; &nbsp; &#0;</t>')
write("cdata-comment-pi.xml", "<r><![CDATA[ a ]] b ]]><!-- c -- d --><?pi e?>\r\ntext</r>")
write("doctype.xml", '<!DOCTYPE r [<!ENTITY a "]>"><!ENTITY b SYSTEM "file:///x">]><r>&a;&b;</r>')
write("malformed-attributes.xml", "<a b c = d e='1' =\"2\" \"3\"/>")
write("deep.xml", "<d>" * 70 + "x" + "</d>" * 70)
write("theme.xml", '<a:theme xmlns:a="a"><a:clrScheme><a:dk1><a:sysClr lastClr="000000"/></a:dk1>'
                   '<a:accent1><a:srgbClr val="1F4E79"/></a:accent1></a:clrScheme><a:fontScheme>'
                   '<a:majorFont><a:latin typeface="Cambria"/></a:majorFont></a:fontScheme></a:theme>')
write("utf8-text.xml", "<p>" + "\u00e9\u4e2d" * 40 + "</p>")

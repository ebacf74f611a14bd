#!/usr/bin/env python3
"""Writes the seed corpora of the Office, OpenDocument and RTF fuzz targets: small inputs built
field by field, in the input form each target reads (see its *_entry.h)."""
import io
import os
import struct
import zipfile

here = os.path.dirname(os.path.abspath(__file__))


def write(target, name, data):
    folder = os.path.join(here, target, "corpus")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


# RTF
write("rtf", "info", rb"{\rtf1\ansi\ansicpg1251{\fonttbl{\f0 Arial;}}{\info{\title T}{\author A}}"
      rb"\pard Hello \'cf\u8364?\par{\*\fldinst PAGE}{\fldrslt 3}\bin3 abc\cell\row}")
write("rtf", "nested", b"{\\rtf1" + b"{" * 300 + b"x" + b"}" * 300 + b"}")
write("rtf", "pict", rb"{\rtf1{\pict\pngblip 89504e470d0a}\uc2\u-3913??\'e9\~\_}")

# Word for Windows 2: 384-byte header, text, a piece table.
def word2(text, flags=0, pieces=None):
    head = bytearray(0x180)
    struct.pack_into("<HHH", head, 0, 0xA59B, 0x2D, 0)
    struct.pack_into("<H", head, 10, flags)
    struct.pack_into("<II", head, 24, 0x180, 0x180 + len(text))
    body = bytes(head) + text
    if pieces:
        clx = bytearray([2]) + struct.pack("<H", 4 + 12 * len(pieces))
        for cp, _, _ in pieces:
            clx += struct.pack("<I", cp)
        clx += struct.pack("<I", pieces[-1][1])
        for _, _, fc in pieces:
            clx += struct.pack("<HIH", 0, fc, 0)
        b = bytearray(body)
        struct.pack_into("<IH", b, 286, len(body), len(clx))
        body = bytes(b) + bytes(clx)
    return body

write("word2", "plain", word2(b"Hello\r\nA\r\x07B\r\x07\r\x07\x13PAGE\x142\x15 \x93q\x94"))
write("word2", "pieces", word2(b"worldhello", 4, [(0, 5, 0x185), (5, 10, 0x180)]))

# Word 97: u32 length, "/WordDocument", table stream.
def word97(text, pieces, flags=0):
    doc = bytearray(0x400)
    struct.pack_into("<HHH", doc, 0, 0xA5EC, 193, 0)
    struct.pack_into("<H", doc, 10, flags)
    struct.pack_into("<H", doc, 32, 14)
    struct.pack_into("<H", doc, 62, 22)
    base = 36 + 28 + 88
    clx = bytearray([1]) + struct.pack("<HH", 2, 0) + bytearray([2])
    clx += struct.pack("<I", 4 + 12 * len(pieces))
    cp = 0
    for n, _ in pieces:
        clx += struct.pack("<I", cp)
        cp += n
    clx += struct.pack("<I", cp)
    for _, fc in pieces:
        clx += struct.pack("<HIH", 0, fc, 0)
    struct.pack_into("<II", doc, base + 266, 0, len(clx))
    doc += text
    return struct.pack("<I", len(doc)) + bytes(doc) + bytes(clx)

wide = "Hé\r\x13PAGE\x142\x15\x07".encode("utf-16-le")
write("word97", "unicode", word97(wide, [(len(wide) // 2, 0x400)]))
write("word97", "compressed", word97(b"abc\x93", [(4, 0x40000000 | 0x800), (2, 0x40000000 | 0x802)]))
doc6 = bytearray(0x200)
struct.pack_into("<HH", doc6, 0, 0xA5DC, 101)
struct.pack_into("<II", doc6, 24, 0x180, 0x188)
doc6[0x180:0x188] = b"Word95\r!"
write("word97", "word6", struct.pack("<I", len(doc6)) + bytes(doc6))

# PowerPoint records.
def rec(ver_inst, typ, body):
    return struct.pack("<HHI", ver_inst, typ, len(body)) + body

slide = rec(0xF, 0x03EE, rec(0, 0x0F9F, struct.pack("<I", 0)) + rec(0, 0x0FA0, "Title\x0bx".encode("utf-16-le"))
            + rec(0, 0x0FA8, b"caf\xe9"))
master = rec(0xF, 0x03F8, rec(0, 0x0FA0, "Master".encode("utf-16-le")))
write("ppt", "document", rec(0xF, 0x03E8, master + slide) + rec(0xF, 0x03F0, rec(0, 0x0FA8, b"note")))

# BIFF8 workbook stream.
def biff(typ, body):
    return struct.pack("<HH", typ, len(body)) + body

def xl(s):
    return struct.pack("<HB", len(s), 0) + s

bof_g = biff(0x0809, struct.pack("<HHIII", 0x0600, 5, 0, 0, 0))
sst = biff(0x00FC, struct.pack("<II", 2, 2) + xl(b"Total") + struct.pack("<HB", 6, 0) + b"ab") + \
    biff(0x003C, b"\x01" + "cdef".encode("utf-16-le"))
name = b"Sheet1"
globals_len = len(bof_g) + 4 + 8 + len(name) + len(sst) + 4
sheet = biff(0x0809, struct.pack("<HHIII", 0x0600, 0x10, 0, 0, 0)) + \
    biff(0x0200, struct.pack("<IIHHH", 0, 3, 0, 3, 0)) + \
    biff(0x0203, struct.pack("<HHHd", 0, 0, 0, 12.5)) + biff(0x00FD, struct.pack("<HHHI", 0, 1, 0, 0)) + \
    biff(0x027E, struct.pack("<HHHI", 1, 0, 0, 14)) + biff(0x0205, struct.pack("<HHHBB", 1, 1, 0, 1, 0)) + \
    biff(0x00BD, struct.pack("<HHHIHIH", 2, 0, 0, 0x3FF00001, 0, 3, 1)) + \
    biff(0x0006, struct.pack("<HHHBBBBBBHHI", 2, 2, 0, 0, 0, 0, 0, 0, 0, 0xFFFF, 0, 0)) + \
    biff(0x0207, xl(b"fx")) + biff(0x0204, struct.pack("<HHH", 3, 0, 0) + xl(b"label")) + biff(0x000A, b"")
bound = biff(0x0085, struct.pack("<IBBBB", globals_len, 0, 0, len(name), 0) + name)
write("biff", "workbook", bof_g + bound + sst + biff(0x000A, b"") + sheet)

# XLSX: workbook part, shared strings, worksheet, separated by lines "--".
write("xlsx", "workbook", b"\n--\n".join([
    b"<workbook><workbookPr date1904='1'/><sheets><sheet name='A &amp; B' sheetId='1' r:id='rId1'/>"
    b"<sheet name='Hidden' sheetId='2' r:id='rId2' state='hidden'/></sheets></workbook>",
    b"<sst><si><t>Total</t></si><si/><si><r><t>Hel</t></r><r><t>lo</t></r><rPh><t>x</t></rPh></si></sst>",
    b"<worksheet><dimension ref='A1:XFD1048576'/><cols><col min='1' max='3' width='10'/></cols>"
    b"<sheetData><row r='1'><c r='A1' t='s'><v>0</v></c><c r='B1'><v>2.5</v></c><c t='b'><v>1</v></c>"
    b"</row><row><c t='inlineStr'><is><t>in&#x41;</t></is></c><c t='e'><v>#N/A</v></c><c s='3'/>"
    b"<c t='d'><v>2024-01-01</v></c></row></sheetData><mergeCells><mergeCell ref='A1:B2'/>"
    b"</mergeCells></worksheet>"]))

# OpenDocument: content, styles, meta, manifest.
write("odf", "text", b"\n--\n".join([
    b"<office:document-content><office:body><office:text><text:h>Title</text:h><text:p>a<text:s "
    b"text:c='3'/>b<text:tab/>c<text:line-break/>&amp;&#169;</text:p><text:p/><draw:page/>"
    b"<w:p><w:r><w:t>docx</w:t></w:r><w:br/></w:p></office:text></office:body></office:document-content>",
    b"<office:document-styles><style:master-page><style:header><text:p>Head</text:p></style:header>"
    b"</style:master-page></office:document-styles>",
    b"<office:document-meta><office:meta><dc:title>T &amp; U</dc:title><meta:document-statistic "
    b"meta:page-count='4'/></office:meta></office:document-meta>",
    b""]))
write("odf", "encrypted", b"<text:p>x</text:p>\n--\n\n--\n\n--\n<manifest:encryption-data/>")

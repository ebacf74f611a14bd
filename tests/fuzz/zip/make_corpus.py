#!/usr/bin/env python3
"""Makes the seed corpus of fuzz_zip: the small .docx fixture made by LibreOffice and archives made
here (stored and deflated entries, a code page 437 name, duplicate names, ZIP64 records, an empty
archive, a truncated one) that start the fuzzer next to the adapter's paths."""
import io
import os
import shutil
import zipfile

here = os.path.dirname(os.path.abspath(__file__))
fixtures = os.path.join(here, "..", "..", "fixtures", "formats")
out = os.path.join(here, "corpus")
os.makedirs(out, exist_ok=True)

def write(name, data):
    with open(os.path.join(out, name), "wb") as f:
        f.write(data)

def archive(entries, **kw):
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", **kw) as z:
        for name, data, method in entries:
            info = zipfile.ZipInfo(name)
            info.compress_type = method
            z.writestr(info, data)
    return buf.getvalue()

shutil.copy(os.path.join(fixtures, "report.docx"), os.path.join(out, "report.docx"))
xml = b'<?xml version="1.0"?><w:document xmlns:w="w"><w:body><w:p/></w:body></w:document>'
write("stored-and-deflated.zip", archive([("mimetype", b"application/x", zipfile.ZIP_STORED),
                                           ("word/document.xml", xml, zipfile.ZIP_DEFLATED)]))
write("duplicates.zip", archive([("a.xml", b"one", zipfile.ZIP_STORED), ("a.xml", b"two", zipfile.ZIP_DEFLATED)]))
write("empty.zip", archive([]))
big = archive([("xl/worksheets/sheet1.xml", b"<row/>" * 2000, zipfile.ZIP_DEFLATED)])
write("truncated.zip", big[: len(big) // 2])
buf = io.BytesIO()
with zipfile.ZipFile(buf, "w") as z:
    with z.open("zip64.xml", "w", force_zip64=True) as f:
        f.write(xml)
write("zip64.zip", buf.getvalue())
cp437 = bytearray(archive([("caf\u00e9.txt", b"x", zipfile.ZIP_STORED)]))
for i in range(len(cp437) - 1):  # clear the UTF-8 flag: the name is then read as code page 437
    if cp437[i:i + 4] in (b"PK\x03\x04",):
        cp437[i + 7] &= ~0x08
    if cp437[i:i + 4] == b"PK\x01\x02":
        cp437[i + 9] &= ~0x08
write("cp437-name.zip", bytes(cp437))

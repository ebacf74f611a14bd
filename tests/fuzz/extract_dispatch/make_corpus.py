#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_extract_dispatch: first byte the extension (0 txt, 1 md, 2 rtf,
3 pdf, 4 docx, 5 doc, 6 bin, 7 empty, 8 none), second byte the character limit, then the file."""
import os

HERE = os.path.dirname(os.path.abspath(__file__))
SEEDS = {
    "text_trimmed": bytes([0, 200]) + b"  \xe3\x80\x80 hello w\xc3\xb6rld \n",
    "text_cut": bytes([1, 3]) + "ééé é".encode(),
    "punctuation": bytes([0, 50]) + b"--- !!! ***",
    "windows1252": bytes([0, 50]) + b"caf\xe9 \x80",
    "utf16": bytes([0, 50]) + b"\xfe\xff\x00h\x00i",
    "rtf_signature": bytes([0, 50]) + b"{\\rtf1 text}",
    "pdf_signature": bytes([3, 50]) + b"   %PDF-1.7",
    "zip_signature": bytes([4, 50]) + b"PK\x03\x04rest",
    "compound_file": bytes([4, 50]) + b"\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1" + bytes(504),
    "word2_header": bytes([5, 50]) + b"\x9b\xa5\x21\x00" + bytes(380),
    "empty_pdf": bytes([3, 50]),
    "mismatch": bytes([5, 50]) + b"no signature",
    "unsupported": bytes([8, 50]) + b"data",
}

for name, data in SEEDS.items():
    with open(os.path.join(HERE, "corpus", name), "wb") as f:
        f.write(data)

#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_text_decoding: one file per case, the first byte choosing the
encoding by its position in formats::Encoding (text_decoding.h)."""
import os

HERE = os.path.dirname(os.path.abspath(__file__))
# Positions in formats::Encoding.
UTF8, WINDOWS1252, GBK, GB18030, BIG5, SHIFT_JIS, EUC_KR, UTF16BE, UTF16LE = 0, 21, 29, 30, 31, 32, 33, 35, 36
SEEDS = {
    "utf8_text": bytes([UTF8]) + "Grüße, 日本".encode(),
    "utf8_broken": bytes([UTF8]) + b"\xf0\x9f\x98 \xe2\x82\xc0\xaf\xed\xa0\x80",
    "plain_bom_utf16le": b"\xff\xfeh\x00\x3d\xd8\x00\xde\x00",
    "windows1252": bytes([WINDOWS1252]) + b"caf\xe9 \x80\x81\x8d",
    "gbk_pairs": bytes([GBK]) + b"\xc4\xe3\xba\xc3\xa3\xa0\x80\xff",
    "gb18030_four": bytes([GB18030]) + b"\x81\x30\x81\x30\x90\x30\x81\x30\x84\x31\xfe\x30\x81\x30\x41",
    "big5": bytes([BIG5]) + b"\xa4\xa4\x88\x62\x87\x40\x81\x41",
    "shift_jis": bytes([SHIFT_JIS]) + b"\x82\xa0\xb1\xf0\x40\x82 \x82",
    "euc_kr": bytes([EUC_KR]) + b"\xb0\xa1\xc9\xa1\x81\x41\xb0",
    "utf16be_surrogates": bytes([UTF16BE]) + b"\xd8\x3d\xde\x00\xdc\x00\xd8\x00",
    "utf16le_odd": bytes([UTF16LE]) + b"a\x00b",
}

for name, data in SEEDS.items():
    with open(os.path.join(HERE, "corpus", name), "wb") as f:
        f.write(data)

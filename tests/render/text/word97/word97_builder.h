// Builds Word 97-2003 documents byte by byte for the tests of the .doc preview reader: a FIB
// with the pairs of the tables put into the table stream, pieces of 8-bit or UTF-16 text, and
// the formatted disk pages, style sheets, fonts, lists and sections that LibreOffice does not
// write in the forms a test needs. Each table is written field by field, so a case shows what it
// holds and can damage one field.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "extract/office_bytes.h"
#include "formats/cfb_builder.h"

namespace vemra::testing {

// Little-endian pieces of a grpprl or a table.
inline ByteVector le16(std::uint16_t v) {
  return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)};
}
inline ByteVector le32(std::uint32_t v) {
  return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
          static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
}
inline ByteVector cat(std::initializer_list<ByteVector> parts) {
  ByteVector out;
  for (const ByteVector& p : parts)
    out.insert(out.end(), p.begin(), p.end());
  return out;
}
// One sprm: the opcode and its operand bytes as stored.
inline ByteVector sprm(std::uint16_t opcode, ByteVector operand) {
  return cat({le16(opcode), operand});
}
inline ByteVector sprm8(std::uint16_t opcode, std::uint8_t v) {
  return sprm(opcode, {v});
}
inline ByteVector sprm16(std::uint16_t opcode, std::uint16_t v) {
  return sprm(opcode, le16(v));
}
inline ByteVector u16le_text(std::u16string_view text) {
  ByteVector out;
  for (char16_t c : text) {
    out.push_back(static_cast<std::uint8_t>(c));
    out.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  return out;
}

// A range of file offsets of "/WordDocument" and the grpprl that formats it.
struct FkpRun {
  std::uint32_t fc_start = 0;
  std::uint32_t fc_end = 0;
  ByteVector grpprl;      // character sprms, or paragraph sprms after the istd
  std::uint16_t istd = 0; // paragraph runs only
  bool none = false;      // character: rgb 0 (no run); paragraph: bOffset 0 (no properties)
};

class DocBuilder {
public:
  static constexpr std::uint32_t kFibSize = 0x400;
  static constexpr std::size_t kPairsAt = 154; // B = 152 with csw 14 and cslw 22

  std::uint16_t ident = 0xA5EC;
  std::uint16_t nfib = 193;
  std::uint16_t flags = 0;
  std::vector<CfbNode> extra_streams;
  bool table_present = true;

  DocBuilder() : word_(kFibSize, 0), table_(16, 0) {}

  // The text in pieces: 8-bit text (windows-1252 bytes) or UTF-16.
  DocBuilder& text8(std::string_view bytes) {
    pieces_.push_back({static_cast<std::uint32_t>(bytes.size()), append_word(bytes), false});
    return *this;
  }
  DocBuilder& text16(std::u16string_view text) {
    const ByteVector bytes = u16le_text(text);
    pieces_.push_back({static_cast<std::uint32_t>(text.size()), append_word(bytes), true});
    return *this;
  }
  // A piece as stored: its CP count and its fc (bit 30 for 8-bit text).
  DocBuilder& raw_piece(std::uint32_t chars, std::uint32_t fc) {
    raw_pieces_.push_back({chars, fc});
    return *this;
  }
  // Bytes appended to "/WordDocument"; their offset.
  std::uint32_t append_word(std::string_view bytes) {
    const std::uint32_t at = static_cast<std::uint32_t>(word_.size());
    add_bytes(word_, bytes);
    return at;
  }
  std::uint32_t append_word(const ByteVector& bytes) {
    return append_word({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
  }
  // The file offset of CP `cp` of the 8-bit or UTF-16 pieces added so far (in order).
  std::uint32_t fc_of(std::uint32_t cp) const {
    for (const Piece& p : pieces_) {
      if (cp <= p.chars)
        return p.offset + (p.unicode ? 2 * cp : cp);
      cp -= p.chars;
    }
    return 0;
  }

  // A FibRgLw value (3 ccpText, 4 ccpFtn, 5 ccpHdd, ...).
  DocBuilder& lw(std::uint32_t index, std::uint32_t value) {
    put32(word_, 64 + 4 * index, value);
    return *this;
  }
  // A table put into the table stream, its pair pointing at it.
  DocBuilder& pair(std::uint32_t index, const ByteVector& bytes) {
    const std::uint32_t fc = static_cast<std::uint32_t>(table_.size());
    table_.insert(table_.end(), bytes.begin(), bytes.end());
    return set_pair(index, fc, static_cast<std::uint32_t>(bytes.size()));
  }
  DocBuilder& set_pair(std::uint32_t index, std::uint32_t fc, std::uint32_t lcb) {
    put32(word_, kPairsAt + 8 * index, fc);
    put32(word_, kPairsAt + 8 * index + 4, lcb);
    return *this;
  }
  std::uint32_t table_size() const { return static_cast<std::uint32_t>(table_.size()); }
  ByteVector& word() { return word_; }

  // One character FKP holding the runs, and the bin table (pair 12) that points at it.
  DocBuilder& char_runs(const std::vector<FkpRun>& runs, std::optional<std::uint8_t> crun = {}) {
    const std::uint32_t page = add_page([&](ByteVector& p) {
      const std::size_t n = runs.size();
      for (std::size_t k = 0; k < n; ++k)
        put32(p, 4 * k, runs[k].fc_start);
      put32(p, 4 * n, runs.back().fc_end);
      std::size_t free = 511;
      for (std::size_t k = 0; k < n; ++k) {
        if (runs[k].none)
          continue;
        free = (free - 1 - runs[k].grpprl.size()) & ~std::size_t{1};
        p[free] = static_cast<std::uint8_t>(runs[k].grpprl.size());
        std::copy(runs[k].grpprl.begin(), runs[k].grpprl.end(), p.begin() + free + 1);
        p[4 * (n + 1) + k] = static_cast<std::uint8_t>(free / 2);
      }
      p[511] = crun.value_or(static_cast<std::uint8_t>(n));
    });
    return pair(12, cat({le32(runs.front().fc_start), le32(runs.back().fc_end), le32(page)}));
  }
  // One paragraph FKP holding the runs, and the bin table (pair 13) that points at it.
  DocBuilder& para_runs(const std::vector<FkpRun>& runs) {
    const std::uint32_t page = add_page([&](ByteVector& p) {
      const std::size_t n = runs.size();
      for (std::size_t k = 0; k < n; ++k)
        put32(p, 4 * k, runs[k].fc_start);
      put32(p, 4 * n, runs.back().fc_end);
      std::size_t free = 511;
      for (std::size_t k = 0; k < n; ++k) {
        if (runs[k].none)
          continue;
        // The cb 0 form: a second count byte, then 2 cb' bytes of istd and sprms.
        ByteVector papx = cat({le16(runs[k].istd), runs[k].grpprl});
        if (papx.size() % 2)
          papx.push_back(0);
        free = (free - 2 - papx.size()) & ~std::size_t{1};
        p[free] = 0;
        p[free + 1] = static_cast<std::uint8_t>(papx.size() / 2);
        std::copy(papx.begin(), papx.end(), p.begin() + free + 2);
        p[4 * (n + 1) + 13 * k] = static_cast<std::uint8_t>(free / 2);
      }
      p[511] = static_cast<std::uint8_t>(n);
    });
    return pair(13, cat({le32(runs.front().fc_start), le32(runs.back().fc_end), le32(page)}));
  }

  // Sections: each section's end CP and SEPX grpprl (pair 6).
  struct SectionSpec {
    std::uint32_t end_cp = 0;
    ByteVector sepx;
    bool no_sepx = false;
  };
  DocBuilder& sections(const std::vector<SectionSpec>& list, std::uint32_t first_cp = 0) {
    ByteVector plc = le32(first_cp);
    for (const SectionSpec& s : list)
      add_bytes(plc, le32(s.end_cp));
    for (const SectionSpec& s : list) {
      std::uint32_t fc = 0xFFFFFFFF;
      if (!s.no_sepx)
        fc = append_word(cat({le16(static_cast<std::uint16_t>(s.sepx.size())), s.sepx}));
      add_bytes(plc, cat({le16(0), le32(fc), le16(0), le32(0)}));
    }
    return pair(6, plc);
  }

  std::vector<std::uint8_t> bytes() const {
    ByteVector word = word_;
    put16(word, 0, ident);
    put16(word, 2, nfib);
    put16(word, 10, flags);
    put16(word, 32, 14);
    put16(word, 62, 22);
    put16(word, 152, 93);
    ByteVector table = table_;
    // The Clx last, so that every other table keeps its offset.
    ByteVector clx = {1, 2, 0, 0, 0, 2}; // a Prc to be skipped, then the Pcdt
    std::vector<std::pair<std::uint32_t, std::uint32_t>> stored;
    for (const Piece& p : pieces_)
      stored.push_back({p.chars, p.unicode ? p.offset : (p.offset * 2) | 0x40000000u});
    stored.insert(stored.end(), raw_pieces_.begin(), raw_pieces_.end());
    add_bytes(clx, le32(static_cast<std::uint32_t>(4 + 12 * stored.size())));
    std::uint32_t cp = 0;
    for (const auto& p : stored) {
      add_bytes(clx, le32(cp));
      cp += p.first;
    }
    add_bytes(clx, le32(cp));
    for (const auto& p : stored)
      add_bytes(clx, cat({le16(0), le32(p.second), le16(0)}));
    const std::size_t pair33 = kPairsAt + 8 * 33;
    if (word[pair33] == 0 && word[pair33 + 4] == 0 && word[pair33 + 5] == 0) {
      put32(word, pair33, static_cast<std::uint32_t>(table.size()));
      put32(word, pair33 + 4, static_cast<std::uint32_t>(clx.size()));
    }
    table.insert(table.end(), clx.begin(), clx.end());
    std::vector<CfbNode> nodes{CfbNode::stream(u"WordDocument", word)};
    if (table_present)
      nodes.push_back(CfbNode::stream((flags & 0x200) ? u"1Table" : u"0Table", table));
    nodes.insert(nodes.end(), extra_streams.begin(), extra_streams.end());
    return build_cfb(nodes).bytes;
  }

private:
  struct Piece {
    std::uint32_t chars;
    std::uint32_t offset;
    bool unicode;
  };

  template <class Fill> std::uint32_t add_page(Fill&& fill) {
    word_.resize((word_.size() + 511) / 512 * 512, 0);
    const std::uint32_t page = static_cast<std::uint32_t>(word_.size() / 512);
    ByteVector p(512, 0);
    fill(p);
    word_.insert(word_.end(), p.begin(), p.end());
    return page;
  }

  ByteVector word_;
  ByteVector table_;
  std::vector<Piece> pieces_;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> raw_pieces_;
};

// A style sheet: Stshi with the default font, then one STD per style.
struct StyleSpec {
  std::u16string name;
  std::uint8_t sgc = 1; // 1 paragraph, 2 character, 0 empty slot
  std::uint16_t base = 0xFFF;
  ByteVector para = {}; // paragraph sprms (after the UPX's istd)
  ByteVector chars = {};
};

inline ByteVector style_sheet(const std::vector<StyleSpec>& styles,
                              std::uint16_t default_font = 0) {
  ByteVector out = le16(18); // cbStshi
  add_bytes(out, cat({le16(static_cast<std::uint16_t>(styles.size())), le16(10), le16(0), le16(0),
                      le16(0), le16(0), le16(default_font), le16(0), le16(0)}));
  for (const StyleSpec& s : styles) {
    if (s.sgc == 0) {
      add_bytes(out, le16(0));
      continue;
    }
    ByteVector entry = cat({le16(0), le16(static_cast<std::uint16_t>(s.sgc | (s.base << 4))),
                            le16(s.sgc == 1 ? 2 : 1), le16(0), le16(0)});
    add_bytes(entry, le16(static_cast<std::uint16_t>(s.name.size())));
    add_bytes(entry, u16le_text(s.name));
    add_bytes(entry, le16(0));
    const auto upx = [&](const ByteVector& bytes) {
      add_bytes(entry, le16(static_cast<std::uint16_t>(bytes.size())));
      add_bytes(entry, bytes);
      if (bytes.size() % 2)
        entry.push_back(0);
    };
    if (s.sgc == 1) {
      upx(cat({le16(0), s.para}));
      upx(s.chars);
    } else {
      upx(s.chars);
    }
    add_bytes(out, le16(static_cast<std::uint16_t>(entry.size())));
    add_bytes(out, entry);
    if (entry.size() % 2)
      out.push_back(0);
  }
  return out;
}

inline ByteVector font_table(const std::vector<std::u16string>& names) {
  ByteVector out = cat({le16(static_cast<std::uint16_t>(names.size())), le16(0)});
  for (const std::u16string& name : names) {
    ByteVector ffn(39, 0);
    add_bytes(ffn, u16le_text(name));
    add_bytes(ffn, le16(0));
    out.push_back(static_cast<std::uint8_t>(ffn.size()));
    add_bytes(out, ffn);
  }
  return out;
}

} // namespace vemra::testing

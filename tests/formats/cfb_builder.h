// Builds small compound files byte by byte for the tests: storages and streams (small ones in the
// mini stream), with the layout kept so that a test can damage a chosen FAT entry or directory
// entry afterwards.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace vemra::testing {

// One item of the tree handed to build_cfb. `storage` decides which half counts: flatten takes the
// size from `data` for a stream and descends into `children` for a storage.
struct CfbNode {
  std::u16string name;
  std::vector<std::uint8_t> data; // streams only
  bool storage = false;
  std::vector<CfbNode> children; // storages only

  static CfbNode stream(std::u16string name, std::vector<std::uint8_t> data) {
    return {std::move(name), std::move(data), false, {}};
  }
  static CfbNode stream(std::u16string name, const std::string& text) {
    return {std::move(name), std::vector<std::uint8_t>(text.begin(), text.end()), false, {}};
  }
  static CfbNode folder(std::u16string name, std::vector<CfbNode> children) {
    return {std::move(name), {}, true, std::move(children)};
  }
};

// The finished file with the map a test needs to damage it. The offset helpers go through lists
// that build_cfb filled, which don't follow later edits of `bytes`.
struct CfbImage {
  std::vector<std::uint8_t> bytes;
  std::uint32_t sector_size = 512;
  std::vector<std::uint32_t> fat_sectors;
  std::vector<std::uint32_t> dir_sectors;
  std::vector<std::uint32_t> mini_fat_sectors;
  std::map<std::string, std::uint32_t> ids;                 // path -> directory id
  // Empty streams get no entry here, so at() throws for them.
  std::map<std::string, std::vector<std::uint32_t>> chains; // path -> sectors (mini for small)

  // The header fills the place of one sector, hence the + 1: with 512-byte sectors, sector 0
  // starts at 512 and sector 3 at 2048.
  std::size_t sector_offset(std::uint32_t s) const { return (s + 1) * std::size_t{sector_size}; }
  // Finds the FAT sector, then the entry in it: with 128 entries to a 512-byte sector, entry 130
  // is 8 bytes into the second one.
  std::size_t fat_entry_offset(std::uint32_t s) const {
    const std::uint32_t per = sector_size / 4;
    return sector_offset(fat_sectors.at(s / per)) + 4 * (s % per);
  }
  std::size_t mini_fat_entry_offset(std::uint32_t m) const {
    const std::uint32_t per = sector_size / 4;
    return sector_offset(mini_fat_sectors.at(m / per)) + 4 * (m % per);
  }
  // A 512-byte sector holds four entries, so id 5 is 128 bytes into the second directory sector.
  std::size_t dir_entry_offset(std::uint32_t id) const {
    const std::uint32_t per = sector_size / 128;
    return sector_offset(dir_sectors.at(id / per)) + 128 * (id % per);
  }
  void put32(std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
      bytes.at(at + i) = static_cast<std::uint8_t>(v >> (8 * i));
  }
  void put64(std::size_t at, std::uint64_t v) {
    for (int i = 0; i < 8; ++i)
      bytes.at(at + i) = static_cast<std::uint8_t>(v >> (8 * i));
  }
};

namespace cfb_detail {

// kFree has two uses: an unused FAT entry, and in a directory entry a link to nothing.
constexpr std::uint32_t kEnd = 0xFFFFFFFE, kFree = 0xFFFFFFFF, kFatSect = 0xFFFFFFFD;

// A directory entry before it is written. Its index in the vector is its directory id, which
// `left`, `right` and `child` refer to; ids stay good when the vector grows, where pointers would
// not.
struct Flat {
  std::u16string name;
  std::uint8_t type; // 1 storage, 2 stream, 5 root
  std::uint32_t left = kFree, right = kFree, child = kFree;
  std::uint32_t start = kEnd;
  std::uint64_t size = 0;
  const CfbNode* node = nullptr;
  std::string path;
};

// Other characters become '?', so names that differ only in those would share one key in `ids` and
// `chains`.
inline std::string ascii(const std::u16string& s) {
  std::string out;
  for (char16_t c : s)
    out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  return out;
}

// Balanced tree over the ids (the reader does not need the red-black order).
inline std::uint32_t tree(std::vector<Flat>& flat, const std::vector<std::uint32_t>& ids,
                          std::size_t lo, std::size_t hi) {
  // The range is half-open. Five ids give the third as the top, the second and fifth below it, and
  // the first and fourth as left children of those.
  if (lo >= hi)
    return kFree;
  const std::size_t mid = (lo + hi) / 2;
  const std::uint32_t id = ids[mid];
  flat[id].left = tree(flat, ids, lo, mid);
  flat[id].right = tree(flat, ids, mid + 1, hi);
  return id;
}

// `path` by value: the entries it would refer to move as `flat` grows.
inline void flatten(std::vector<Flat>& flat, std::uint32_t parent, const CfbNode& node,
                    std::string path) {
  std::vector<std::uint32_t> kids;
  for (const CfbNode& c : node.children) {
    Flat f;
    f.name = c.name;
    f.type = c.storage ? 1 : 2;
    f.node = &c;
    f.path = path + "/" + ascii(c.name);
    f.size = c.storage ? 0 : c.data.size();
    kids.push_back(static_cast<std::uint32_t>(flat.size()));
    flat.push_back(f);
  }
  // All siblings are added before any of them is descended into, so their ids run in a row: five
  // items in the root get 1 to 5, and the first nested item gets 6.
  flat[parent].child = tree(flat, kids, 0, kids.size());
  for (std::size_t i = 0; i < kids.size(); ++i) {
    if (node.children[i].storage)
      flatten(flat, kids[i], node.children[i], flat[kids[i]].path);
  }
}

} // namespace cfb_detail

// A version 3 (512-byte sectors, shift 9) or version 4 (4096-byte, shift 12) compound file.
inline CfbImage build_cfb(const std::vector<CfbNode>& children, std::uint32_t shift = 9) {
  using namespace cfb_detail;
  CfbImage img;
  img.sector_size = 1u << shift;
  const std::uint32_t ss = img.sector_size;
  // `root` holds a copy of `children`, and the `node` pointers in `flat` point into that copy, so
  // it has to live until the streams are laid out.
  CfbNode root{u"Root Entry", {}, true, children};
  std::vector<Flat> flat(1);
  flat[0].name = root.name;
  flat[0].type = 5;
  flat[0].path = "";
  flatten(flat, 0, root, "");

  std::vector<std::uint32_t> fat;
  std::vector<std::vector<std::uint8_t>> sectors;
  // Appends data as consecutive sectors and links them. The size after a push is the number of the
  // next sector, which is the link; the last link is then replaced by the end mark. 10000 bytes
  // added first become sectors 0 to 19, with 0 linking to 1 and 19 ending the chain.
  auto add_chain = [&](const std::vector<std::uint8_t>& data) {
    const std::uint32_t first = static_cast<std::uint32_t>(sectors.size());
    std::vector<std::uint32_t> chain;
    for (std::size_t off = 0; off < data.size(); off += ss) {
      std::vector<std::uint8_t> s(ss, 0);
      std::memcpy(s.data(), data.data() + off, std::min<std::size_t>(ss, data.size() - off));
      chain.push_back(static_cast<std::uint32_t>(sectors.size()));
      sectors.push_back(std::move(s));
      fat.push_back(static_cast<std::uint32_t>(sectors.size()));
    }
    if (!chain.empty())
      fat.back() = kEnd;
    return std::make_pair(chain.empty() ? kEnd : first, chain);
  };

  // Regular streams first, then the mini stream with its mini FAT.
  std::vector<std::uint8_t> mini_stream;
  std::vector<std::uint32_t> mini_fat;
  for (Flat& f : flat) {
    if (f.type != 2 || f.size == 0)
      continue;
    const auto& data = f.node->data;
    // The header gives the same cutoff at 56; a stream of exactly 4096 bytes is a regular one.
    if (f.size >= 4096) {
      auto [start, chain] = add_chain(data);
      f.start = start;
      img.chains[f.path] = chain;
    } else {
      // Linked as in add_chain, but in units of 64 bytes: a 300-byte stream takes five mini
      // sectors, the last padded with 20 zeros.
      const std::uint32_t first = static_cast<std::uint32_t>(mini_stream.size() / 64);
      std::vector<std::uint32_t> chain;
      for (std::size_t off = 0; off < data.size(); off += 64) {
        chain.push_back(static_cast<std::uint32_t>(mini_stream.size() / 64));
        mini_stream.resize(mini_stream.size() + 64, 0);
        std::memcpy(mini_stream.data() + mini_stream.size() - 64, data.data() + off,
                    std::min<std::size_t>(64, data.size() - off));
        mini_fat.push_back(static_cast<std::uint32_t>(mini_stream.size() / 64));
      }
      mini_fat.back() = kEnd;
      f.start = first;
      img.chains[f.path] = chain;
    }
  }
  if (!mini_stream.empty()) {
    // The mini stream is itself a regular chain, and the root entry keeps its start and size.
    auto [start, chain] = add_chain(mini_stream);
    flat[0].start = start;
    flat[0].size = mini_stream.size();
    std::vector<std::uint8_t> mf(mini_fat.size() * 4);
    for (std::size_t i = 0; i < mini_fat.size(); ++i) {
      for (int k = 0; k < 4; ++k)
        mf[4 * i + k] = static_cast<std::uint8_t>(mini_fat[i] >> (8 * k));
    }
    // The 0xFF fill makes the entries past the last mini sector read as kFree.
    mf.resize((mf.size() + ss - 1) / ss * ss, 0xFF);
    img.mini_fat_sectors = add_chain(mf).second;
  }

  // Directory.
  std::vector<std::uint8_t> dir(flat.size() * 128, 0);
  for (std::size_t i = 0; i < flat.size(); ++i) {
    std::uint8_t* e = dir.data() + 128 * i;
    const Flat& f = flat[i];
    // The field holds 32 UTF-16 units with the ending zero, so 31 are kept. The length counts
    // bytes and includes that zero: 22 for "Root Entry".
    for (std::size_t k = 0; k < f.name.size() && k < 31; ++k) {
      e[2 * k] = static_cast<std::uint8_t>(f.name[k]);
      e[2 * k + 1] = static_cast<std::uint8_t>(f.name[k] >> 8);
    }
    const std::uint16_t name_len =
        static_cast<std::uint16_t>((std::min<std::size_t>(f.name.size(), 31) + 1) * 2);
    e[64] = static_cast<std::uint8_t>(name_len);
    e[65] = static_cast<std::uint8_t>(name_len >> 8);
    e[66] = f.type;
    e[67] = 1;
    auto put = [&](int at, std::uint32_t v) {
      for (int k = 0; k < 4; ++k)
        e[at + k] = static_cast<std::uint8_t>(v >> (8 * k));
    };
    put(68, f.left);
    put(72, f.right);
    put(76, f.child);
    put(116, f.start);
    put(120, static_cast<std::uint32_t>(f.size));
    put(124, static_cast<std::uint32_t>(f.size >> 32));
    img.ids[f.path.empty() ? "/" : f.path] = static_cast<std::uint32_t>(i);
  }
  dir.resize((dir.size() + ss - 1) / ss * ss, 0);
  // Unused directory slots are empty entries with no siblings.
  for (std::size_t i = flat.size(); i < dir.size() / 128; ++i) {
    // Zero here would be a link to entry 0, the root.
    for (int at : {68, 72, 76}) {
      for (int k = 0; k < 4; ++k)
        dir[128 * i + at + k] = 0xFF;
    }
  }
  img.dir_sectors = add_chain(dir).second;

  // FAT sectors at the end, enough to describe every sector including themselves.
  const std::uint32_t per = ss / 4;
  std::uint32_t fat_count = 1;
  // FAT sectors need entries too, so adding one raises the need: 394 other sectors take four, as 3
  // * 128 is less than 397.
  while (fat_count * per < sectors.size() + fat_count)
    ++fat_count;
  for (std::uint32_t i = 0; i < fat_count; ++i) {
    img.fat_sectors.push_back(static_cast<std::uint32_t>(sectors.size()));
    sectors.emplace_back(ss, 0);
    fat.push_back(kFatSect);
  }
  fat.resize(fat_count * per, kFree);

  img.bytes.assign(ss + sectors.size() * ss, 0);
  std::uint8_t* h = img.bytes.data();
  const std::uint8_t sig[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  std::memcpy(h, sig, 8);
  auto hput16 = [&](int at, std::uint16_t v) { h[at] = v & 0xFF, h[at + 1] = v >> 8; };
  auto hput32 = [&](int at, std::uint32_t v) {
    for (int k = 0; k < 4; ++k)
      h[at + k] = static_cast<std::uint8_t>(v >> (8 * k));
  };
  hput16(24, 0x003E);
  hput16(26, shift == 12 ? 4 : 3);
  hput16(28, 0xFFFE);
  hput16(30, static_cast<std::uint16_t>(shift));
  hput16(32, 6);
  hput32(40, shift == 12 ? static_cast<std::uint32_t>(img.dir_sectors.size()) : 0);
  hput32(44, fat_count);
  hput32(48, img.dir_sectors.front());
  hput32(56, 4096);
  hput32(60, img.mini_fat_sectors.empty() ? kEnd : img.mini_fat_sectors.front());
  hput32(64, static_cast<std::uint32_t>(img.mini_fat_sectors.size()));
  hput32(68, kEnd);
  hput32(72, 0);
  // No DIFAT sectors are written, so an image may need at most the 109 FAT sectors listed here,
  // which describe 13952 sectors in version 3.
  for (std::uint32_t i = 0; i < 109; ++i)
    hput32(76 + 4 * i, i < fat_count ? img.fat_sectors[i] : kFree);
  for (std::size_t s = 0; s < sectors.size(); ++s) {
    std::memcpy(img.bytes.data() + img.sector_offset(static_cast<std::uint32_t>(s)),
                sectors[s].data(), ss);
  }
  // Has to follow the copy above: the FAT sectors in `sectors` are still zeros and would wipe
  // these entries.
  for (std::size_t i = 0; i < fat.size(); ++i)
    img.put32(img.fat_entry_offset(static_cast<std::uint32_t>(i)), fat[i]);
  return img;
}

} // namespace vemra::testing

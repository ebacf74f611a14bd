// Search marks (case-insensitive hits wrapped in mark elements, across run boundaries) and the
// closing pass that writes each large picture used more than once into the page only once.
#include <algorithm>
#include <charconv>
#include <cstring>
#include <memory>
#include <unordered_map>

#include "base/fresh_pages.h"
#include "base/utf8.h"
#include "render/html/html.h"
#include "render/html/writers.h"
#include "render/model/text_chars.h"

namespace vemra::render::html {

PreparedTerms prepare_terms(const std::vector<std::string>& terms) {
  return lower_terms(terms);
}

HitMask find_hits(const std::vector<char32_t>& text, const PreparedTerms& terms) {
  HitMask mask(text.size(), false);
  bool any = false;
  for (const auto& term : terms) {
    any = any || (!term.empty() && term.size() <= text.size());
  }
  if (!any) {
    return mask;
  }
  const std::vector<char32_t> folded = lower_chars(text);
  for (const auto& term : terms) {
    if (term.empty() || term.size() > folded.size()) {
      continue;
    }
    const char32_t first = term.front();
    for (std::size_t start = 0; start + term.size() <= folded.size(); ++start) {
      // Most positions differ at the first character: only those that do not are compared whole.
      if (folded[start] == first &&
          std::equal(term.begin() + 1, term.end(), folded.begin() + static_cast<long>(start) + 1)) {
        std::fill_n(mask.begin() + static_cast<long>(start), term.size(), true);
      }
    }
  }
  return mask;
}

namespace {

void write_stretch(std::string& out, const char32_t* text, std::size_t count, bool marked) {
  std::string raw;
  raw.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    push_char(raw, text[i]);
  }
  if (marked) {
    out += "<mark>";
  }
  append_escaped_lines(out, raw);
  if (marked) {
    out += "</mark>";
  }
}

} // namespace

void write_text_marked(std::string& out, const char32_t* text, const bool* mask,
                       std::size_t count) {
  std::size_t start = 0;
  while (start < count) {
    std::size_t end = start + 1;
    while (end < count && mask[end] == mask[start]) {
      ++end;
    }
    write_stretch(out, text + start, end - start, mask[start]);
    start = end;
  }
}

std::size_t write_text_marked(std::string& out, std::string_view text, const bool* mask) {
  if (!is_valid_utf8(text)) {
    // Each malformed byte is written as the U+FFFD it stands for in the characters.
    const std::vector<char32_t> chars = chars_of_text(text);
    write_text_marked(out, chars.data(), mask, chars.size());
    return chars.size();
  }
  // Well-formed text: its characters written back as UTF-8 are its own bytes, so each stretch is
  // written straight from them.
  std::size_t count = 0;
  for (char c : text) {
    count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }
  std::size_t byte = 0;
  for (std::size_t start = 0; start < count;) {
    std::size_t end = start + 1;
    while (end < count && mask[end] == mask[start]) {
      ++end;
    }
    std::size_t stop = byte;
    for (std::size_t k = start; k < end; ++k) {
      ++stop;
      while (stop < text.size() && (static_cast<unsigned char>(text[stop]) & 0xC0) == 0x80) {
        ++stop;
      }
    }
    if (mask[start]) {
      out += "<mark>";
    }
    append_escaped_lines(out, text.substr(byte, stop - byte));
    if (mask[start]) {
      out += "</mark>";
    }
    byte = stop;
    start = end;
  }
  return count;
}

bool has_terms(const PreparedTerms& terms) {
  return std::any_of(terms.begin(), terms.end(), [](const auto& term) { return !term.empty(); });
}

void write_text_marked(std::string& out, std::string_view text, const PreparedTerms& terms) {
  if (!has_terms(terms)) {
    append_escaped_lines(out, text);
    return;
  }
  const std::vector<char32_t> chars = chars_of_text(text);
  const HitMask mask = find_hits(chars, terms);
  // std::vector<bool> is packed: copy the flags into plain bools.
  std::unique_ptr<bool[]> flags(new bool[chars.size() + 1]);
  std::copy(mask.begin(), mask.end(), flags.get());
  write_text_marked(out, text, flags.get());
}

namespace {

// A reference to a picture written before: kReferenceOpen, its number, kReferenceClose. Control
// characters never reach a page otherwise: escaped text drops them.
constexpr char kReferenceOpen = '\x01';
constexpr char kReferenceClose = '\x02';

thread_local PagePictures* current_pictures = nullptr;

// The quoted data address of a picture, as write_image writes it.
std::string quoted_address(const Image& image) {
  std::string address = "\"data:";
  address += image.mime;
  address += ";base64,";
  append_base64(address, image.data);
  address += '"';
  return address;
}

std::size_t quoted_address_size(const Image& image) {
  return 1 + 5 + image.mime.size() + 8 + (image.data.size() + 2) / 3 * 4 + 1;
}

} // namespace

PagePictures::PagePictures() : outer_(current_pictures) {
  current_pictures = this;
}

PagePictures::~PagePictures() {
  current_pictures = outer_;
}

PagePictures* PagePictures::current() {
  return current_pictures;
}

bool PagePictures::write_reference(std::string& out, const Image& image) {
  if (image.data.empty() || quoted_address_size(image) < kSharedPictureMinBytes) {
    return false;
  }
  auto& numbers = by_buffer_[image.data.data()];
  for (const std::size_t number : numbers) {
    if (known_[number].mime == image.mime) {
      out += kReferenceOpen;
      out += std::to_string(number);
      out += kReferenceClose;
      referenced_ = true;
      return true;
    }
  }
  // Kept, so the buffer's address is not reused by another picture while the page is written.
  numbers.push_back(known_.size());
  known_.push_back({image.data, image.mime, std::nullopt});
  return false;
}

const std::string* PagePictures::address(std::size_t number) {
  if (number >= known_.size()) {
    return nullptr;
  }
  Known& known = known_[number];
  if (!known.address) {
    Image image;
    image.data = known.data;
    image.mime = known.mime;
    known.address = quoted_address(image);
  }
  return &*known.address;
}

std::optional<std::size_t> PagePictures::address_size(std::size_t number) const {
  if (number >= known_.size()) {
    return std::nullopt;
  }
  Image image;
  image.data = known_[number].data;
  image.mime = known_[number].mime;
  return quoted_address_size(image);
}

bool PagePictures::is_address_of(std::size_t number, std::string_view quoted) const {
  static constexpr std::string_view kOpen = "\"data:";
  static constexpr std::string_view kBase64 = ";base64,";
  if (number >= known_.size()) {
    return false;
  }
  const Known& known = known_[number];
  if (!quoted.starts_with(kOpen) || !quoted.ends_with('"')) {
    return false;
  }
  quoted = quoted.substr(kOpen.size(), quoted.size() - kOpen.size() - 1);
  if (!quoted.starts_with(known.mime) || !quoted.substr(known.mime.size()).starts_with(kBase64)) {
    return false;
  }
  return is_base64_of(quoted.substr(known.mime.size() + kBase64.size()), known.data.bytes());
}

namespace {

// ".shared-<k>{content:url('<address>')}" for each shared address, in one style element.
void append_shared_rules(std::string& out, const std::vector<std::string_view>& by_number) {
  out += "<style>";
  for (std::size_t k = 0; k < by_number.size(); ++k) {
    out += ".shared-";
    out += std::to_string(k);
    out += "{content:url(";
    // Its quotes become apostrophes. An address is megabytes of base64 with a quote at each
    // end: the quotes are searched for, not every character looked at.
    const std::size_t uri = out.size();
    out += by_number[k];
    for (std::size_t quote = out.find('"', uri); quote != std::string::npos;
         quote = out.find('"', quote + 1)) {
      out[quote] = '\'';
    }
    out += ")}";
  }
  out += "</style>";
}

// Rewrites `page` in its own room into `size` bytes when it can: its head stays, the shared
// addresses (in the body, in the order the rules list them) move forward into the rules where
// the head ends, and the body with its addresses replaced, which `write_body` writes aside
// first, follows. A page's megabytes of pictures then take no second room. False, the page
// unchanged, when its room is too small or an address would be written over before it moved.
template <class WriteBody>
bool share_in_place(std::string& page, std::size_t head_end, std::size_t size,
                    const std::vector<std::string_view>& by_number, WriteBody&& write_body) {
  static constexpr std::string_view kOpen = "<style>", kRule = ".shared-";
  static constexpr std::string_view kUrl = "{content:url(", kRuleEnd = ")}", kClose = "</style>";
  if (size > page.capacity()) {
    return false;
  }
  const auto in_page = [&](std::string_view address) {
    return address.data() >= page.data() &&
           address.data() + address.size() <= page.data() + page.size();
  };
  // Where each address goes, and where it lies now when it lies in the page.
  std::vector<std::size_t> to(by_number.size());
  std::size_t at = head_end + kOpen.size();
  std::size_t last_from = head_end;
  for (std::size_t k = 0; k < by_number.size(); ++k) {
    at += kRule.size() + std::to_string(k).size() + kUrl.size();
    to[k] = at;
    if (in_page(by_number[k])) {
      const auto from = static_cast<std::size_t>(by_number[k].data() - page.data());
      if (from < last_from || to[k] > from) {
        return false;
      }
      last_from = from + by_number[k].size();
    }
    at += by_number[k].size() + kRuleEnd.size();
  }
  const std::size_t rules_end = at + kClose.size();
  if (rules_end > size) {
    return false;
  }
  std::string body;
  body.reserve(size - rules_end);
  write_body(body);
  if (rules_end + body.size() != size) {
    return false;
  }
  // Each address moves forward, onto bytes already moved or not needed any more: the addresses
  // after it lie past where it lands.
  page.resize(std::max(page.size(), rules_end));
  char* out = page.data();
  std::size_t write = head_end;
  const auto put = [&](std::string_view text) {
    std::memmove(out + write, text.data(), text.size());
    write += text.size();
  };
  put(kOpen);
  for (std::size_t k = 0; k < by_number.size(); ++k) {
    put(kRule);
    put(std::to_string(k));
    put(kUrl);
    const std::size_t uri = write;
    put(by_number[k]);
    for (std::size_t quote = page.find('"', uri); quote < write;
         quote = page.find('"', quote + 1)) {
      out[quote] = '\'';
    }
    put(kRuleEnd);
  }
  put(kClose);
  page.resize(rules_end);
  page += body;
  return true;
}

} // namespace

std::string share_pictures(std::string page) {
  static constexpr std::string_view kSource = " src=\"data:";
  static constexpr std::string_view kHeadEnd = "</head>";
  // Addresses of a reference's length compared with it before its address is made instead:
  // pictures of one size and kind have addresses of one length, and most differ early.
  static constexpr std::size_t kAddressCandidates = 16;
  struct Span {
    std::size_t attribute; // the space before src=, or the reference's first character
    std::size_t end;       // one past the closing quote, or past the reference
    std::string_view address;
    bool reference = false;
    std::size_t number = 0; // a reference's picture number
  };
  PagePictures* pictures = PagePictures::current();
  const bool references = pictures && pictures->any_reference();
  // The next reference at or after `from` that names a known picture, with its span; its
  // address is found once the page's addresses are known.
  const auto next_reference = [&](std::size_t from) -> std::optional<Span> {
    while (references) {
      const std::size_t open = page.find(kReferenceOpen, from);
      if (open == std::string::npos) {
        return std::nullopt;
      }
      const std::size_t close = page.find(kReferenceClose, open + 1);
      if (close == std::string::npos) {
        return std::nullopt;
      }
      std::size_t number = 0;
      const char* first = page.data() + open + 1;
      const char* last = page.data() + close;
      const auto parsed = std::from_chars(first, last, number);
      if (parsed.ec == std::errc() && parsed.ptr == last && first != last &&
          pictures->address_size(number)) {
        return Span{open, close + 1, {}, true, number};
      }
      from = open + 1;
    }
    return std::nullopt;
  };
  std::vector<Span> spans;
  std::unordered_map<std::size_t, std::size_t> lengths;
  std::size_t at = page.find(kSource);
  std::optional<Span> reference = next_reference(0);
  while (at != std::string::npos || reference) {
    if (reference && (at == std::string::npos || reference->attribute < at)) {
      spans.push_back(*reference);
      ++lengths[*pictures->address_size(reference->number)];
      reference = next_reference(reference->end);
      continue;
    }
    const std::size_t quote = at + 5;
    const std::size_t close = page.find('"', quote + 1);
    if (close == std::string::npos) {
      break;
    }
    if (close + 1 - quote >= kSharedPictureMinBytes) {
      const Span span{at, close + 1, std::string_view(page).substr(quote, close + 1 - quote)};
      spans.push_back(span);
      ++lengths[span.address.size()];
    }
    at = page.find(kSource, close + 1);
    // A reference is never inside an address: skip any that the address passed over.
    while (reference && reference->attribute < close + 1) {
      reference = next_reference(reference->end);
    }
  }
  // Only addresses of equal length can be equal: the others are never hashed, and a page of
  // distinct pictures is passed over at the cost of its lengths. A reference always stays: it
  // must be written back.
  std::erase_if(
      spans, [&](const Span& span) { return !span.reference && lengths[span.address.size()] < 2; });
  // A reference's address is, as a rule, already in the page where its picture was first
  // written: it is viewed there, compared without being made again. Only one that is not found
  // among the first few addresses of its length is made.
  std::unordered_map<std::size_t, std::vector<std::string_view>> written_by_length;
  for (const Span& span : spans) {
    if (!span.reference) {
      written_by_length[span.address.size()].push_back(span.address);
    }
  }
  std::unordered_map<std::size_t, std::string_view> reference_addresses;
  for (Span& span : spans) {
    if (!span.reference) {
      continue;
    }
    auto [found, added] = reference_addresses.try_emplace(span.number);
    if (added) {
      const auto written = written_by_length.find(*pictures->address_size(span.number));
      if (written != written_by_length.end()) {
        const std::size_t tried = std::min(written->second.size(), kAddressCandidates);
        for (std::size_t k = 0; k < tried && found->second.empty(); ++k) {
          if (pictures->is_address_of(span.number, written->second[k])) {
            found->second = written->second[k];
          }
        }
      }
      if (found->second.empty()) {
        found->second = *pictures->address(span.number);
      }
    }
    span.address = found->second;
  }
  struct Address {
    std::size_t count = 0;
    std::size_t number = std::string::npos; // its class number once it is known to be shared
  };
  std::unordered_map<std::string_view, Address> addresses;
  // Each reference's address is hashed once, not once per use.
  std::unordered_map<std::size_t, Address*> address_of_reference;
  std::vector<Address*> address_of; // per span; the map's entries stay where they are
  address_of.reserve(spans.size());
  for (const auto& span : spans) {
    Address* address = nullptr;
    if (span.reference) {
      Address*& known = address_of_reference[span.number];
      if (!known) {
        known = &addresses[span.address];
      }
      address = known;
    } else {
      address = &addresses[span.address];
    }
    ++address->count;
    address_of.push_back(address);
  }
  // Number the shared addresses by their first occurrence in the page.
  std::vector<std::string_view> by_number;
  bool rewrite = false;
  for (std::size_t k = 0; k < spans.size(); ++k) {
    Address& address = *address_of[k];
    rewrite = rewrite || spans[k].reference;
    if (address.count >= 2 && address.number == std::string::npos) {
      address.number = by_number.size();
      by_number.push_back(spans[k].address);
    }
  }
  if (by_number.empty() && !rewrite) {
    return page;
  }

  const auto digits = [](std::size_t number) { return std::to_string(number).size(); };
  // What the rewrite below writes: each span replaced by its class or its address, and the rules.
  const auto rebuilt_size = [&] {
    std::size_t size = page.size();
    for (std::size_t k = 0; k < spans.size(); ++k) {
      const std::size_t number = address_of[k]->number;
      if (number == std::string::npos && !spans[k].reference) {
        continue;
      }
      size -= spans[k].end - spans[k].attribute;
      size += number == std::string::npos
                  ? std::string_view(" src=").size() + spans[k].address.size()
                  : std::string_view(" class=\"shared-\"").size() + digits(number);
    }
    if (!by_number.empty()) {
      size += std::string_view("<style></style>").size();
      for (std::size_t k = 0; k < by_number.size(); ++k) {
        size +=
            std::string_view(".shared-{content:url()}").size() + digits(k) + by_number[k].size();
      }
    }
    return size;
  };
  // The page from `copied` on with each span replaced by its class or its address.
  const auto append_body = [&](std::string& out, std::size_t copied) {
    for (std::size_t k = 0; k < spans.size(); ++k) {
      const std::size_t number = address_of[k]->number;
      if (number == std::string::npos && !spans[k].reference) {
        continue;
      }
      out.append(page, copied, spans[k].attribute - copied);
      if (number == std::string::npos) {
        out += " src=";
        out += spans[k].address;
      } else {
        out += " class=\"shared-";
        out += std::to_string(number);
        out += '"';
      }
      copied = spans[k].end;
    }
    out.append(page, copied, std::string::npos);
  };
  const std::size_t head_end = page.find(kHeadEnd);
  const bool rules_first = !by_number.empty() && head_end != std::string::npos &&
                           (spans.empty() || spans.front().attribute >= head_end);
  const std::size_t size = rebuilt_size();
  if (rules_first && share_in_place(page, head_end, size, by_number,
                                    [&](std::string& body) { append_body(body, head_end); })) {
    return page;
  }
  // Else the page is written once, into room of its exact size: its head, the shared rules
  // where the head ends when no picture comes before that, and the body with the shared
  // addresses replaced. That room is fresh memory filled whole: its pages are taken at once.
  std::string rebuilt;
  rebuilt.reserve(size);
  prepare_fresh_pages(rebuilt.data(), rebuilt.capacity());
  std::size_t copied = 0;
  if (rules_first) {
    rebuilt.append(page, 0, head_end);
    append_shared_rules(rebuilt, by_number);
    copied = head_end;
  }
  append_body(rebuilt, copied);
  if (by_number.empty() || rules_first) {
    return rebuilt;
  }
  std::string rules;
  append_shared_rules(rules, by_number);
  const std::size_t rebuilt_head_end = rebuilt.find(kHeadEnd);
  if (rebuilt_head_end == std::string::npos) {
    rebuilt += rules;
  } else {
    rebuilt.insert(rebuilt_head_end, rules);
  }
  return rebuilt;
}

} // namespace vemra::render::html

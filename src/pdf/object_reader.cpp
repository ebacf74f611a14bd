// The object reader on qpdf. Built as C++17 under clang 14 (see CMakeLists.txt), so it stays
// within that language.
#include "pdf/object_reader.h"

// clang 14 needs JSON complete before qpdf's object handles mention it.
#include <qpdf/Buffer.hh>
#include <qpdf/BufferInputSource.hh>
#include <qpdf/JSON.hh>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFTokenizer.hh>
#include <qpdf/QPDFXRefEntry.hh>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <map>
#include <new>
#include <optional>
#include <set>
#include <vector>

#include "pdf/quiet_failure.h"

namespace vemra::pdf {

struct ObjectAccess {
  static QPDFObjectHandle& handle(Object& o) {
    return *std::launder(reinterpret_cast<QPDFObjectHandle*>(o.storage_));
  }
  static QPDFObjectHandle& handle(const Object& o) {
    return *std::launder(
        reinterpret_cast<QPDFObjectHandle*>(const_cast<unsigned char*>(o.storage_)));
  }
  static Object make(QPDFObjectHandle h) {
    Object o;
    handle(o) = std::move(h);
    return o;
  }
};

namespace {

static_assert(sizeof(QPDFObjectHandle) <= 16, "the handle must fit the storage of Object");
static_assert(alignof(QPDFObjectHandle) <= 8, "the handle must fit the storage of Object");

QPDFObjectHandle& h(const Object& o) {
  return ObjectAccess::handle(o);
}

std::string slash_key(std::string_view key) {
  std::string k;
  k.reserve(key.size() + 1);
  k.push_back('/');
  k.append(key.data(), key.size());
  return k;
}

struct StreamTooBig {};

// Collects decoded bytes up to a limit and stops the decoding by throwing once it is passed.
class LimitedSink : public Pipeline {
public:
  LimitedSink(std::string& out, std::size_t limit)
      : Pipeline("vemra limited sink", nullptr), out_(out), limit_(limit) {}
  void write(unsigned char const* data, size_t len) override {
    if (len > limit_ - out_.size()) {
      too_big_ = true;
      throw StreamTooBig{};
    }
    out_.append(reinterpret_cast<const char*>(data), len);
  }
  void finish() override {}
  bool too_big() const { return too_big_; }

private:
  std::string& out_;
  std::size_t limit_;
  bool too_big_ = false;
};

bool is_predictor_filter(QPDFObjectHandle filter) {
  if (!filter.isName())
    return false;
  const std::string name = filter.getName();
  return name == "/FlateDecode" || name == "/Fl" || name == "/LZWDecode" || name == "/LZW";
}

// A parameter that the decoder will use, or `fallback` when it is absent or not an integer (the
// decoder then uses its own default or refuses the stream itself).
long long int_parameter(QPDFObjectHandle params, const char* key, long long fallback) {
  QPDFObjectHandle value = params.getKey(key);
  return value.isInteger() ? value.getIntValue() : fallback;
}

// Rows are measured in bits up to this many bytes, which no limit comes near.
constexpr std::size_t kMaxRowBytes = std::size_t{1} << 56;

// Whether a decode entry may be an indirect reference: followed as the document resolves it, or
// refused where nothing may be resolved yet.
enum class Indirect { Follow, Refuse };

// True when every predictor the filters of the stream dictionary `dict` ask for has a row of at
// most `limit` bytes. The decoder allocates its row buffers from these parameters before it reads
// one byte, so a hostile /Columns would otherwise cost gigabytes up front.
bool predictor_rows_fit(QPDFObjectHandle dict, std::size_t limit, Indirect indirect) {
  const bool refuse = indirect == Indirect::Refuse;
  QPDFObjectHandle filter = dict.getKey("/Filter");
  QPDFObjectHandle params = dict.getKey("/DecodeParms");
  if (refuse && (filter.isIndirect() || params.isIndirect()))
    return false;
  const int filters = filter.isArray() ? filter.getArrayNItems() : 1;
  for (int i = 0; i < filters; ++i) {
    QPDFObjectHandle f = filter.isArray() ? filter.getArrayItem(i) : filter;
    QPDFObjectHandle p = params;
    if (params.isArray())
      p = i < params.getArrayNItems() ? params.getArrayItem(i) : QPDFObjectHandle::newNull();
    if (refuse && (f.isIndirect() || p.isIndirect()))
      return false;
    if (!is_predictor_filter(f) || !p.isDictionary())
      continue;
    if (refuse) {
      for (const char* key : {"/Predictor", "/Columns", "/Colors", "/BitsPerComponent"}) {
        if (p.getKey(key).isIndirect())
          return false;
      }
    }
    if (int_parameter(p, "/Predictor", 1) < 2)
      continue;
    const long long columns = int_parameter(p, "/Columns", 1);
    const long long colors = int_parameter(p, "/Colors", 1);
    const long long bits = int_parameter(p, "/BitsPerComponent", 8);
    if (columns <= 0 || colors <= 0 || bits <= 0)
      return false;
    // The row in bits, kept at most `cap` so that it never overflows.
    const std::uint64_t cap =
        static_cast<std::uint64_t>(std::min<std::size_t>(limit, kMaxRowBytes)) * 8 + 7;
    std::uint64_t row_bits = static_cast<std::uint64_t>(columns);
    if (row_bits > cap)
      return false;
    for (long long factor : {colors, bits}) {
      if (static_cast<std::uint64_t>(factor) > cap / row_bits)
        return false;
      row_bits *= static_cast<std::uint64_t>(factor);
    }
    if ((row_bits + 7) / 8 > limit)
      return false;
  }
  return true;
}

// ---- The structure streams ----
//
// qpdf decodes two kinds of stream on its own, before read_stream could look at them: the
// cross-reference streams while it loads the file, and the object streams when it first resolves
// an object kept in one. Their dictionaries are read here from the raw bytes, with qpdf's own
// tokenizer and parser but nothing resolved or decoded, and their predictor rows are checked.

// A structure stream's row is one cross-reference entry or a few bytes of object text; a row of
// more than this is never written by a sound producer, and it keeps qpdf's two row buffers small.
constexpr std::size_t kMaxStructureRowBytes = std::size_t{1} << 20;
// qpdf looks for "startxref" in the last 1054 bytes; the header may start anywhere in the first
// 1024, and qpdf then counts every offset from the header.
constexpr std::size_t kStartxrefWindow = 1054;
constexpr std::size_t kHeaderWindow = 1024;
// At most this many header and startxref candidates are followed (a sound file has one each).
constexpr std::size_t kMaxCandidates = 8;
// Cross-reference sections followed through /Prev and /XRefStm, over all candidates.
constexpr std::size_t kMaxSections = 4096;
// Bytes that the dictionaries read may add up to beyond the file's own size, so that offsets
// pointing into one large dictionary again and again cannot make the check quadratic.
constexpr std::size_t kExtraParseBytes = std::size_t{16} << 20;
// Longest single token read here (an offset, a generation, a keyword).
constexpr std::size_t kMaxTokenBytes = 64;

bool is_pdf_space(char c) {
  return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\v' || c == '\0';
}

// The cross-reference sections and object streams of one file, read from its bytes.
class StructureCheck {
public:
  explicit StructureCheck(std::string_view bytes)
      : bytes_(bytes),
        buffer_(reinterpret_cast<unsigned char*>(const_cast<char*>(bytes.data())), bytes.size()),
        input_(std::make_shared<BufferInputSource>("document", &buffer_)),
        budget_(bytes.size() + kExtraParseBytes) {
    // References in the dictionaries read resolve in this empty document, to nothing.
    scratch_.setLogger(quiet_failure_logger());
    scratch_.setSuppressWarnings(true);
    scratch_.emptyPDF();
    find_bases();
  }

  // False when a cross-reference section that qpdf would read asks for predictor rows that are
  // too large, or leaves the row size to be resolved; or when the walk runs out of budget.
  bool sections_fit() {
    for (std::size_t start : startxref_values()) {
      for (std::size_t base : bases_) {
        if (!follow_sections(base, start))
          return false;
      }
    }
    return true;
  }

  // The same for the object streams that the loaded document's cross-reference table names.
  bool object_streams_fit(QPDF& qpdf) {
    std::map<QPDFObjGen, QPDFXRefEntry> table = qpdf.getXRefTable();
    std::set<int> streams;
    for (const auto& [id, entry] : table) {
      if (entry.getType() == 2)
        streams.insert(entry.getObjStreamNumber());
    }
    for (int number : streams) {
      auto it = table.find(QPDFObjGen(number, 0));
      if (it == table.end() || it->second.getType() != 1 || it->second.getOffset() < 0)
        continue;
      for (std::size_t base : bases_) {
        if (!object_dictionary_fits(base + static_cast<std::uint64_t>(it->second.getOffset())))
          return false;
      }
    }
    return true;
  }

private:
  // Offset 0, and every header qpdf might count its offsets from.
  void find_bases() {
    bases_.push_back(0);
    const std::string_view head = bytes_.substr(0, std::min(bytes_.size(), kHeaderWindow));
    for (std::size_t at = head.find("%PDF-", 1);
         at != std::string_view::npos && bases_.size() < kMaxCandidates;
         at = head.find("%PDF-", at + 1))
      bases_.push_back(at);
  }

  // The offsets after the last few "startxref" keywords near the end of the file.
  std::vector<std::size_t> startxref_values() {
    std::vector<std::size_t> values;
    const std::size_t window = kStartxrefWindow + kHeaderWindow;
    const std::size_t from = bytes_.size() > window ? bytes_.size() - window : 0;
    const std::string_view tail = bytes_.substr(from);
    for (std::size_t at = tail.rfind("startxref");
         at != std::string_view::npos && values.size() < kMaxCandidates;
         at = at == 0 ? std::string_view::npos : tail.rfind("startxref", at - 1)) {
      input_->seek(static_cast<qpdf_offset_t>(from + at + 9), SEEK_SET);
      std::size_t value = 0;
      if (read_offset(value))
        values.push_back(value);
    }
    return values;
  }

  // A non-negative integer token at the input's position.
  bool read_offset(std::size_t& value) {
    QPDFTokenizer tokenizer;
    QPDFTokenizer::Token token = tokenizer.readToken(input_, "", true, kMaxTokenBytes);
    if (token.getType() != QPDFTokenizer::tt_integer)
      return false;
    const std::string& text = token.getValue();
    const char* first = text.data();
    if (!text.empty() && text[0] == '+')
      ++first;
    auto [end, error] = std::from_chars(first, text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
  }

  // Follows one chain of sections from `start` (counted from `base`). False when a section fails
  // its check or the walk is over budget.
  bool follow_sections(std::size_t base, std::size_t start) {
    std::vector<std::size_t> pending{start};
    while (!pending.empty()) {
      const std::size_t relative = pending.back();
      pending.pop_back();
      if (relative == 0 || relative >= bytes_.size() - base)
        continue;
      const std::size_t offset = base + relative;
      if (!visited_.insert(offset).second)
        continue;
      if (visited_.size() > kMaxSections)
        return false;
      std::optional<QPDFObjectHandle> dict = read_section(offset);
      if (budget_exceeded_)
        return false;
      if (!dict || !dict->isDictionary())
        continue; // qpdf cannot read this section either and rebuilds the table from the objects
      if (!predictor_rows_fit(*dict, kMaxStructureRowBytes, Indirect::Refuse))
        return false;
      for (const char* key : {"/Prev", "/XRefStm"}) {
        QPDFObjectHandle next = dict->getKey(key);
        if (!next.isIndirect() && next.isInteger() && next.getIntValue() > 0)
          pending.push_back(static_cast<std::size_t>(next.getIntValue()));
      }
    }
    return true;
  }

  // The dictionary of the section at `offset`: the trailer after a table, or the stream
  // dictionary of a cross-reference stream.
  std::optional<QPDFObjectHandle> read_section(std::size_t offset) {
    std::size_t at = offset;
    while (at < bytes_.size() && is_pdf_space(bytes_[at]))
      ++at;
    const std::string_view rest = bytes_.substr(at);
    if (rest.size() > 4 && rest.substr(0, 4) == "xref" && is_pdf_space(rest[4])) {
      // The trailer follows the table's entries.
      const std::size_t trailer = bytes_.find("trailer", at + 4);
      spend(trailer == std::string_view::npos ? bytes_.size() - at : trailer - at);
      if (trailer == std::string_view::npos || budget_exceeded_)
        return std::nullopt;
      input_->seek(static_cast<qpdf_offset_t>(trailer + 7), SEEK_SET);
      return parse_object();
    }
    input_->seek(static_cast<qpdf_offset_t>(offset), SEEK_SET);
    if (!read_object_header())
      return std::nullopt;
    return parse_object();
  }

  // False when the object at `offset` has a dictionary that fails the check, or the walk is over
  // budget; an offset with no object dictionary to read holds nothing qpdf could decode.
  bool object_dictionary_fits(std::uint64_t offset) {
    if (offset >= bytes_.size())
      return true;
    input_->seek(static_cast<qpdf_offset_t>(offset), SEEK_SET);
    if (!read_object_header())
      return true;
    std::optional<QPDFObjectHandle> dict = parse_object();
    if (budget_exceeded_)
      return false;
    return !dict || !dict->isDictionary() ||
           predictor_rows_fit(*dict, kMaxStructureRowBytes, Indirect::Refuse);
  }

  // "N G obj" at the input's position.
  bool read_object_header() {
    QPDFTokenizer tokenizer;
    for (QPDFTokenizer::token_type_e expected :
         {QPDFTokenizer::tt_integer, QPDFTokenizer::tt_integer, QPDFTokenizer::tt_word}) {
      QPDFTokenizer::Token token = tokenizer.readToken(input_, "", true, kMaxTokenBytes);
      if (token.getType() != expected)
        return false;
      if (expected == QPDFTokenizer::tt_word)
        return token.getValue() == "obj";
    }
    return false;
  }

  // One object at the input's position, parsed by qpdf without resolving anything.
  std::optional<QPDFObjectHandle> parse_object() {
    const qpdf_offset_t start = input_->tell();
    std::optional<QPDFObjectHandle> object;
    try {
      QPDFTokenizer tokenizer;
      bool empty = false;
      object = QPDFObjectHandle::parse(input_, "document", tokenizer, empty, nullptr, &scratch_);
      if (empty)
        object.reset();
    } catch (const std::exception&) {
      object.reset();
    }
    const qpdf_offset_t end = input_->tell();
    spend(end > start ? static_cast<std::size_t>(end - start) : 0);
    return object;
  }

  void spend(std::size_t bytes) {
    if (bytes > budget_) {
      budget_ = 0;
      budget_exceeded_ = true;
    } else {
      budget_ -= bytes;
    }
  }

  std::string_view bytes_;
  Buffer buffer_;
  std::shared_ptr<BufferInputSource> input_;
  QPDF scratch_;
  std::vector<std::size_t> bases_;
  std::set<std::size_t> visited_;
  std::size_t budget_;
  bool budget_exceeded_ = false;
};

} // namespace

Object::Object() {
  new (storage_) QPDFObjectHandle();
}
Object::Object(const Object& other) {
  new (storage_) QPDFObjectHandle(h(other));
}
Object& Object::operator=(const Object& other) {
  h(*this) = h(other);
  return *this;
}
Object::~Object() {
  h(*this).~QPDFObjectHandle();
}

bool Object::is_null() const {
  return !h(*this).isInitialized() || h(*this).isNull();
}
bool Object::is_dictionary() const {
  return h(*this).isInitialized() && h(*this).isDictionary();
}
bool Object::is_array() const {
  return h(*this).isInitialized() && h(*this).isArray();
}
bool Object::is_stream() const {
  return h(*this).isInitialized() && h(*this).isStream();
}
bool Object::is_name() const {
  return h(*this).isInitialized() && h(*this).isName();
}
bool Object::is_integer() const {
  return h(*this).isInitialized() && h(*this).isInteger();
}
bool Object::is_real() const {
  return h(*this).isInitialized() && h(*this).isReal();
}
bool Object::is_string() const {
  return h(*this).isInitialized() && h(*this).isString();
}
bool Object::is_indirect() const {
  return h(*this).isInitialized() && h(*this).isIndirect();
}

ObjectId Object::id() const {
  const QPDFObjGen og = h(*this).getObjGen();
  return ObjectId{og.getObj(), og.getGen()};
}

std::string Object::name() const {
  const std::string n = h(*this).getName();
  return n.empty() ? n : n.substr(1);
}
long long Object::integer() const {
  return h(*this).getIntValue();
}
double Object::real() const {
  return h(*this).getNumericValue();
}
std::string Object::string_bytes() const {
  return h(*this).getStringValue();
}

Object Object::get(std::string_view key) const {
  QPDFObjectHandle dict = h(*this);
  if (!dict.isInitialized())
    return Object();
  if (dict.isStream())
    dict = dict.getDict();
  if (!dict.isDictionary())
    return Object();
  return ObjectAccess::make(dict.getKey(slash_key(key)));
}

bool Object::has(std::string_view key) const {
  QPDFObjectHandle dict = h(*this);
  if (!dict.isInitialized())
    return false;
  if (dict.isStream())
    dict = dict.getDict();
  return dict.isDictionary() && dict.hasKey(slash_key(key));
}

int Object::array_size() const {
  return is_array() ? h(*this).getArrayNItems() : 0;
}
Object Object::at(int index) const {
  if (!is_array())
    return Object();
  return ObjectAccess::make(h(*this).getArrayItem(index));
}

bool number_value(const Object& object, double& value) {
  if (object.is_integer()) {
    value = static_cast<double>(object.integer());
    return true;
  }
  if (object.is_real()) {
    value = object.real();
    return true;
  }
  return false;
}

StreamRead read_stream(const Object& stream, std::size_t limit, std::string& out) {
  if (!stream.is_stream())
    return StreamRead::Failed;
  if (out.size() > limit)
    return StreamRead::TooBig;
  const std::size_t start = out.size();
  LimitedSink sink(out, limit);
  bool ok = false;
  try {
    bool filtered = false;
    QPDFObjectHandle s = h(stream);
    if (!predictor_rows_fit(s.getDict(), limit, Indirect::Follow))
      return StreamRead::Failed;
    ok = s.pipeStreamData(&sink, &filtered, 0, qpdf_dl_specialized, true, false);
    // Data that qpdf could not decode with its filters is not content we can read.
    if (ok && !filtered) {
      QPDFObjectHandle filter = s.getDict().getKey("/Filter");
      if (!filter.isNull() && !(filter.isArray() && filter.getArrayNItems() == 0))
        ok = false;
    }
  } catch (const StreamTooBig&) {
    ok = false;
  } catch (const std::exception&) {
    ok = false;
  }
  if (sink.too_big())
    return StreamRead::TooBig;
  if (!ok) {
    out.resize(start);
    return StreamRead::Failed;
  }
  return StreamRead::Ok;
}

struct Document::State {
  QPDF qpdf;
};

Document::Document() = default;
Document::~Document() = default;

LoadResult Document::load(std::string_view bytes) {
  try {
    // A structure stream that fails its check makes the file unreadable: qpdf would decode it
    // without asking, and nothing of the file can be read without it.
    StructureCheck structure(bytes);
    if (!structure.sections_fit())
      return LoadResult::Damaged;
    state_ = std::make_unique<State>();
    state_->qpdf.setLogger(quiet_failure_logger());
    state_->qpdf.setSuppressWarnings(true);
    state_->qpdf.processMemoryFile("document", bytes.data(), bytes.size());
    if (!structure.object_streams_fit(state_->qpdf))
      return LoadResult::Damaged;
    return LoadResult::Ok;
  } catch (const QPDFExc& e) {
    // A file that needs a password cannot even be opened; that is encryption, not damage.
    if (e.getErrorCode() == qpdf_e_password)
      return LoadResult::NeedsPassword;
  } catch (...) {
  }
  return LoadResult::Damaged;
}

bool Document::encrypted() {
  return state_->qpdf.isEncrypted();
}

std::vector<Object> Document::pages() {
  std::vector<Object> list;
  for (const QPDFObjectHandle& page : state_->qpdf.getAllPages()) {
    list.push_back(ObjectAccess::make(page));
  }
  return list;
}

Object Document::root() {
  return ObjectAccess::make(state_->qpdf.getRoot());
}
Object Document::trailer() {
  return ObjectAccess::make(state_->qpdf.getTrailer());
}
Object Document::object(int num, int gen) {
  return ObjectAccess::make(state_->qpdf.getObjectByID(num, gen));
}

} // namespace vemra::pdf

// The object reader on qpdf. Built as C++17 under clang 14 (see CMakeLists.txt), so it stays
// within that language.
#include "pdf/object_reader.h"

// clang 14 needs JSON complete before qpdf's object handles mention it.
#include <qpdf/JSON.hh>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <new>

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

// True when every predictor the stream's filters ask for has a row of at most `limit` bytes. The
// decoder allocates its row buffers from these parameters before it reads one byte, so a hostile
// /Columns would otherwise cost gigabytes up front.

bool predictor_rows_fit(QPDFObjectHandle stream, std::size_t limit) {
  QPDFObjectHandle dict = stream.getDict();
  QPDFObjectHandle filter = dict.getKey("/Filter");
  QPDFObjectHandle params = dict.getKey("/DecodeParms");
  const int filters = filter.isArray() ? filter.getArrayNItems() : 1;
  for (int i = 0; i < filters; ++i) {
    QPDFObjectHandle f = filter.isArray() ? filter.getArrayItem(i) : filter;
    QPDFObjectHandle p = params;
    if (params.isArray())
      p = i < params.getArrayNItems() ? params.getArrayItem(i) : QPDFObjectHandle::newNull();
    if (!is_predictor_filter(f) || !p.isDictionary())
      continue;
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
    if (!predictor_rows_fit(s, limit))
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
    state_ = std::make_unique<State>();
    state_->qpdf.setLogger(quiet_failure_logger());
    state_->qpdf.setSuppressWarnings(true);
    state_->qpdf.processMemoryFile("document", bytes.data(), bytes.size());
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

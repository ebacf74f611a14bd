// Thin, defensive access to qpdf objects and stream data.
#include "pdf/object_reader.h"

#include <qpdf/Pipeline.hh>

#include <exception>

namespace vemra::pdf {

namespace {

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

} // namespace

std::string pdf_key(std::string_view name_bytes) {
  std::string key;
  key.reserve(name_bytes.size() + 1);
  key.push_back('/');
  key.append(name_bytes);
  return key;
}

std::optional<double> number_value(Object object) {
  if (object.isInteger())
    return static_cast<double>(object.getIntValue());
  if (object.isReal())
    return object.getNumericValue();
  return std::nullopt;
}

Object dict_get(Object dict, const char* key) {
  if (!dict.isDictionary())
    return Object::newNull();
  return dict.getKey(key);
}

StreamRead read_stream(Object stream, std::size_t limit, std::string& out) {
  if (!stream.isStream())
    return StreamRead::Failed;
  if (out.size() > limit)
    return StreamRead::TooBig;
  const std::size_t start = out.size();
  LimitedSink sink(out, limit);
  bool ok = false;
  try {
    bool filtered = false;
    ok = stream.pipeStreamData(&sink, &filtered, 0, qpdf_dl_specialized, true, false);
    // Data that qpdf could not decode with its filters is not content we can read.
    if (ok && !filtered && stream.getDict().hasKey("/Filter")) {
      Object filter = stream.getDict().getKey("/Filter");
      if (!(filter.isArray() && filter.getArrayNItems() == 0) && !filter.isNull())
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

} // namespace vemra::pdf

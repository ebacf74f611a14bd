// The PDF object reader under the text extractor: qpdf behind a small interface of our own, so
// that only object_reader.cpp sees qpdf's headers (which clang 14 cannot compile as C++2b). Every
// operation may throw on malformed input; callers catch at their boundaries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vemra::pdf {

// An object's identifier: object number and generation.
struct ObjectId {
  int num = 0;
  int gen = 0;
  bool operator==(const ObjectId& o) const { return num == o.num && gen == o.gen; }
  bool operator<(const ObjectId& o) const { return num != o.num ? num < o.num : gen < o.gen; }
};

// One PDF object. References are followed transparently (a dangling one reads as null), but an
// object reached through a reference remembers that it was, and by which identifier.
class Object {
public:
  Object();
  Object(const Object& other);
  Object& operator=(const Object& other);
  ~Object();

  bool is_null() const;
  bool is_dictionary() const;
  bool is_array() const;
  bool is_stream() const;
  bool is_name() const;
  bool is_integer() const;
  bool is_real() const;
  bool is_string() const;
  bool is_indirect() const;
  ObjectId id() const;

  std::string name() const; // a name's bytes, without the slash
  long long integer() const;
  double real() const;
  std::string string_bytes() const;

  // Dictionary entries by the name's bytes (no slash); a stream answers for its dictionary.
  Object get(std::string_view key) const;
  bool has(std::string_view key) const;

  int array_size() const;
  Object at(int index) const;

private:
  friend struct ObjectAccess;
  alignas(8) unsigned char storage_[16]; // a qpdf object handle, constructed in place
};

// An integer or real as a double; false for anything else.
bool number_value(const Object& object, double& value);

inline std::optional<double> number_of(const Object& object) {
  double v = 0;
  if (number_value(object, v))
    return v;
  return std::nullopt;
}

enum class StreamRead { Ok, Failed, TooBig };

// Appends the decoded content of `stream` (its filters applied) to `out`, stopping as soon as
// `out` would pass `limit` bytes, so that a compressed bomb is never inflated.
StreamRead read_stream(const Object& stream, std::size_t limit, std::string& out);

enum class LoadResult { Ok, Damaged, NeedsPassword };

// A document loaded from bytes in memory, which must outlive it. qpdf's reports go to the quiet
// failure logger, never to standard error.
class Document {
public:
  Document();
  ~Document();
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  LoadResult load(std::string_view bytes);
  bool encrypted();
  // The page list as qpdf builds it; throws when qpdf refuses the page tree.
  std::vector<Object> pages();
  Object root();
  Object trailer();
  Object object(int num, int gen = 0);

private:
  struct State;
  std::unique_ptr<State> state_;
};

} // namespace vemra::pdf

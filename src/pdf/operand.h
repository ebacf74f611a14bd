// One value of a PDF content stream. Kept to 16 bytes (a tag and one word) because a page may hold
// millions of them: a 16 MiB content stream of one array of numbers must not cost gigabytes.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vemra::pdf {

class Operand;
struct DictEntry;

enum class OperandKind : std::uint8_t { Number, Name, Str, Array, Dict, Other };

class Operand {
public:
  Operand() = default; // Other
  static Operand number(double value);
  static Operand name(std::string bytes);
  static Operand str(std::string bytes);
  static Operand array(std::vector<Operand> items);
  static Operand dict(std::vector<DictEntry> entries);
  static Operand other() { return Operand(); }

  Operand(const Operand& other);
  Operand& operator=(const Operand& other);
  Operand(Operand&& other) noexcept { take(other); }
  Operand& operator=(Operand&& other) noexcept;
  ~Operand() { release(); }

  OperandKind kind() const { return kind_; }
  bool is_number() const { return kind_ == OperandKind::Number; }
  bool is_name() const { return kind_ == OperandKind::Name; }
  bool is_str() const { return kind_ == OperandKind::Str; }
  bool is_array() const { return kind_ == OperandKind::Array; }
  bool is_dict() const { return kind_ == OperandKind::Dict; }

  double as_number() const { return number_; }
  // The bytes of a Name or Str.
  const std::string& bytes() const { return *bytes_; }
  const std::vector<Operand>& items() const { return *items_; }
  const std::vector<DictEntry>& entries() const { return *entries_; }

  friend bool operator==(const Operand& a, const Operand& b);

private:
  void release() noexcept;
  void copy_from(const Operand& other);
  void take(Operand& other) noexcept;

  OperandKind kind_ = OperandKind::Other;
  union {
    double number_ = 0;
    std::string* bytes_;
    std::vector<Operand>* items_;
    std::vector<DictEntry>* entries_;
  };
};

struct DictEntry {
  std::string key; // the name's bytes, without its slash
  Operand value;
  friend bool operator==(const DictEntry&, const DictEntry&) = default;
};

// One operator with the operands that preceded it. `op` is the keyword as UTF-8 (invalid
// sequences replaced by U+FFFD).
struct Operation {
  std::string op;
  std::vector<Operand> operands;
};

} // namespace vemra::pdf

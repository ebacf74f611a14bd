// Ownership of the compact content-stream operand.
#include "pdf/operand.h"

namespace vemra::pdf {

Operand Operand::number(double value) {
  Operand o;
  o.kind_ = OperandKind::Number;
  o.number_ = value;
  return o;
}

Operand Operand::name(std::string bytes) {
  Operand o;
  // Allocating before the tag is set means that, if new throws, the destructor of o sees Other and
  // frees nothing.
  o.bytes_ = new std::string(std::move(bytes));
  o.kind_ = OperandKind::Name;
  return o;
}

Operand Operand::str(std::string bytes) {
  Operand o;
  o.bytes_ = new std::string(std::move(bytes));
  o.kind_ = OperandKind::Str;
  return o;
}

Operand Operand::array(std::vector<Operand> items) {
  Operand o;
  o.items_ = new std::vector<Operand>(std::move(items));
  o.kind_ = OperandKind::Array;
  return o;
}

Operand Operand::dict(std::vector<DictEntry> entries) {
  Operand o;
  o.entries_ = new std::vector<DictEntry>(std::move(entries));
  o.kind_ = OperandKind::Dict;
  return o;
}

// The tag alone decides which union pointer is deleted, so it must match the live member. Deleting
// a vector runs the destructors of its elements, which frees nested arrays and dictionaries
// recursively.
void Operand::release() noexcept {
  switch (kind_) {
  case OperandKind::Name:
  case OperandKind::Str:
    delete bytes_;
    break;
  case OperandKind::Array:
    delete items_;
    break;
  case OperandKind::Dict:
    delete entries_;
    break;
  default:
    break;
  }
  // The pointer keeps its old bits, and the Other tag is what stops a second release from deleting
  // it again.
  kind_ = OperandKind::Other;
}

// Makes a deep copy, since copying the vectors copies each nested operand in turn. It frees
// nothing first, so it may only run on an operand that owns nothing, as in the copy constructor.
void Operand::copy_from(const Operand& other) {
  switch (other.kind_) {
  case OperandKind::Name:
  case OperandKind::Str:
    bytes_ = new std::string(*other.bytes_);
    break;
  case OperandKind::Array:
    items_ = new std::vector<Operand>(*other.items_);
    break;
  case OperandKind::Dict:
    entries_ = new std::vector<DictEntry>(*other.entries_);
    break;
  default:
    number_ = other.number_;
    break;
  }
  kind_ = other.kind_;
}

Operand::Operand(const Operand& other) {
  copy_from(other);
}

// Overwrites the word without freeing it, so the target must own nothing; move assignment calls
// release() first. Tagging the source Other leaves a single owner of the pointer.
void Operand::take(Operand& other) noexcept {
  // Whichever member of the union is live, its word moves as it is.
  std::memcpy(static_cast<void*>(&number_), static_cast<const void*>(&other.number_),
              sizeof(number_));
  kind_ = other.kind_;
  other.kind_ = OperandKind::Other;
}

Operand& Operand::operator=(const Operand& other) {
  if (this != &other) {
    // The copy is made before the old value is touched, so a failed allocation leaves this operand
    // as it was.
    Operand copy(other);
    *this = std::move(copy);
  }
  return *this;
}

Operand& Operand::operator=(Operand&& other) noexcept {
  if (this != &other) {
    release();
    take(other);
  }
  return *this;
}

bool operator==(const Operand& a, const Operand& b) {
  // A Name and a Str with the same bytes differ here. Past this test both tags agree, so reading
  // the same union member from each is valid.
  if (a.kind_ != b.kind_)
    return false;
  switch (a.kind_) {
  case OperandKind::Number:
    return a.number_ == b.number_;
  case OperandKind::Name:
  case OperandKind::Str:
    return *a.bytes_ == *b.bytes_;
  case OperandKind::Array:
    return *a.items_ == *b.items_;
  case OperandKind::Dict:
    return *a.entries_ == *b.entries_;
  default:
    return true;
  }
}

} // namespace vemra::pdf

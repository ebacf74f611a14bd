// Readable test failures for extraction results.
#pragma once

#include <ostream>

#include "extract/extraction.h"

namespace vemra::extract {

// Lets GoogleTest print Outcome and Extraction readably in failures; it finds these PrintTo
// overloads by argument-dependent lookup, so they must stay in the types' own namespace.
inline void PrintTo(const Outcome& outcome, std::ostream* os) {
  // Indexed by the numeric value of kind, so the names must follow the enum's order.
  static constexpr const char* kNames[] = {"Ok",       "NoText",  "Encrypted",
                                           "TooLarge", "Corrupt", "Unsupported"};
  *os << kNames[static_cast<int>(outcome.kind)];
  if (!outcome.message.empty())
    *os << "(\"" << outcome.message << "\")";
}

inline void PrintTo(const Extraction& e, std::ostream* os) {
  *os << "{text \"" << e.text << "\", title ";
  if (e.title)
    *os << '"' << *e.title << '"';
  else
    *os << "none";
  *os << ", status ";
  PrintTo(e.status, os);
  *os << ", pages ";
  if (e.pages)
    *os << *e.pages;
  else
    *os << "none";
  *os << '}';
}

} // namespace vemra::extract

// The renderer's one error: what `render_file`, the format sniffer, the package containers and
// every reader report, with the sentence the preview shows for each case.
#pragma once

#include <string>
#include <utility>

namespace vemra::render {

enum class RenderErrorKind { PasswordProtected, Unreadable, Unsupported, TooLarge };

struct RenderError {
  RenderErrorKind kind = RenderErrorKind::Unsupported;
  std::string reason; // Unreadable only: a lower-case fragment without a final stop

  static RenderError password_protected() { return {RenderErrorKind::PasswordProtected, {}}; }
  static RenderError unreadable(std::string reason) {
    return {RenderErrorKind::Unreadable, std::move(reason)};
  }
  static RenderError unsupported() { return {RenderErrorKind::Unsupported, {}}; }
  static RenderError too_large() { return {RenderErrorKind::TooLarge, {}}; }

  bool operator==(const RenderError&) const = default;
};

// The sentence the preview writes for the error.
inline std::string display_text(const RenderError& error) {
  switch (error.kind) {
  case RenderErrorKind::PasswordProtected:
    return "This document is password protected, so Vemra cannot show it.";
  case RenderErrorKind::Unreadable:
    return "Vemra could not read this document (" + error.reason + ").";
  case RenderErrorKind::Unsupported:
    return "Vemra cannot show this kind of document.";
  case RenderErrorKind::TooLarge:
    return "This document is too large for Vemra to show.";
  }
  return "Vemra cannot show this kind of document.";
}

} // namespace vemra::render

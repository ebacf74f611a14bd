// vemra::expected — std::expected where the standard library has it (GCC 12), and a small
// stand-in with the same surface for clang 14, which cannot compile libstdc++'s <expected>.
// The fuzz targets are built with clang 14, so every component spells it vemra::expected.
#pragma once

#include <version>

#if defined(__cpp_lib_expected)
#include <expected>
namespace vemra {
using std::expected;
using std::unexpect;
using std::unexpect_t;
using std::unexpected;
}  // namespace vemra
#else
#include <exception>
#include <type_traits>
#include <utility>
#include <variant>

namespace vemra {

// The explicit constructor keeps a bare {} argument from turning into this tag and picking the
// error constructor.
struct unexpect_t {
  explicit unexpect_t() = default;
};
inline constexpr unexpect_t unexpect{};

// Marks its content as an error. Without the wrapper, a std::string returned as
// expected<std::string, std::string> would always become the value.
template <class E>
class unexpected {
 public:
  constexpr explicit unexpected(const E& e) : error_(e) {}
  constexpr explicit unexpected(E&& e) : error_(std::move(e)) {}
  template <class... A>
  constexpr explicit unexpected(std::in_place_t, A&&... a) : error_(std::forward<A>(a)...) {}
  constexpr const E& error() const& { return error_; }
  constexpr E& error() & { return error_; }
  // Lets the error be moved out of a temporary; the expected constructors that take
  // unexpected<G>&& depend on it to avoid a copy.
  constexpr E&& error() && { return std::move(error_); }

 private:
  E error_;
};
// Deduces E by value, so a string literal gives const char* and not an array type; expected then
// builds its own E from that pointer.
template <class E>
unexpected(E) -> unexpected<E>;

class bad_expected_access_base : public std::exception {
 public:
  const char* what() const noexcept override { return "bad expected access"; }
};

// Holds the value at index 0 of v_ or the error at index 1. Every access goes by index and not by
// type, which keeps the two apart when T and E are the same type.
template <class T, class E>
class expected {
 public:
  using value_type = T;
  using error_type = E;

  constexpr expected() noexcept(std::is_nothrow_default_constructible_v<T>)
    requires std::is_default_constructible_v<T>
      : v_(std::in_place_index<0>) {}
  // Takes anything T can be built from. Excluding expected itself leaves copies and moves to the
  // implicit constructors, and excluding std::in_place_t leaves that tag to the constructor below.
  template <class U = T>
    requires(!std::is_same_v<std::remove_cvref_t<U>, expected> &&
             !std::is_same_v<std::remove_cvref_t<U>, std::in_place_t> &&
             std::is_constructible_v<T, U>)
  constexpr expected(U&& v) : v_(std::in_place_index<0>, std::forward<U>(v)) {}
  // Implicit, so that a function can return unexpected(...) directly. G may differ from E as long
  // as E can be built from it.
  template <class G>
  constexpr expected(const unexpected<G>& u) : v_(std::in_place_index<1>, u.error()) {}
  template <class G>
  constexpr expected(unexpected<G>&& u) : v_(std::in_place_index<1>, std::move(u).error()) {}
  template <class... A>
  constexpr explicit expected(std::in_place_t, A&&... a)
      : v_(std::in_place_index<0>, std::forward<A>(a)...) {}
  template <class... A>
  constexpr explicit expected(unexpect_t, A&&... a)
      : v_(std::in_place_index<1>, std::forward<A>(a)...) {}

  constexpr bool has_value() const noexcept { return v_.index() == 0; }
  constexpr explicit operator bool() const noexcept { return has_value(); }
  constexpr T& value() & { check(); return std::get<0>(v_); }
  constexpr const T& value() const& { check(); return std::get<0>(v_); }
  constexpr T&& value() && { check(); return std::get<0>(std::move(v_)); }
  // Skips check(), but std::get still tests the index: reading the value of a failed result throws
  // std::bad_variant_access, where value() throws bad_expected_access_base. error() on a success
  // throws the same way.
  constexpr T& operator*() & { return std::get<0>(v_); }
  constexpr const T& operator*() const& { return std::get<0>(v_); }
  constexpr T&& operator*() && { return std::get<0>(std::move(v_)); }
  constexpr T* operator->() { return &std::get<0>(v_); }
  constexpr const T* operator->() const { return &std::get<0>(v_); }
  constexpr E& error() & { return std::get<1>(v_); }
  constexpr const E& error() const& { return std::get<1>(v_); }
  constexpr E&& error() && { return std::get<1>(std::move(v_)); }
  // The fallback is an argument, so the caller evaluates it even when a value is present.
  template <class U>
  constexpr T value_or(U&& d) const& {
    return has_value() ? std::get<0>(v_) : static_cast<T>(std::forward<U>(d));
  }
  template <class U>
  constexpr T value_or(U&& d) && {
    return has_value() ? std::get<0>(std::move(v_)) : static_cast<T>(std::forward<U>(d));
  }
  // Replaces the value or the error, whichever is held. The old content is destroyed first, so the
  // arguments must not refer to it.
  template <class... A>
  constexpr T& emplace(A&&... a) {
    return v_.template emplace<0>(std::forward<A>(a)...);
  }

 private:
  constexpr void check() const {
    if (!has_value()) throw bad_expected_access_base();
  }
  std::variant<T, E> v_;
};

// Success without a value: std::variant cannot hold void, so a flag beside the error takes its
// place.
template <class E>
class expected<void, E> {
 public:
  using value_type = void;
  using error_type = E;

  constexpr expected() noexcept = default;
  template <class G>
  constexpr expected(const unexpected<G>& u) : e_(u.error()), ok_(false) {}
  template <class G>
  constexpr expected(unexpected<G>&& u) : e_(std::move(u).error()), ok_(false) {}
  template <class... A>
  constexpr explicit expected(unexpect_t, A&&... a) : e_(std::forward<A>(a)...), ok_(false) {}

  constexpr bool has_value() const noexcept { return ok_; }
  constexpr explicit operator bool() const noexcept { return ok_; }
  constexpr void value() const {
    if (!ok_) throw bad_expected_access_base();
  }
  constexpr void operator*() const noexcept {}
  // Does not look at ok_: on a success this is the default-made E, not an exception as in the
  // general template.
  constexpr E& error() & { return e_; }
  constexpr const E& error() const& { return e_; }
  constexpr E&& error() && { return std::move(e_); }

 private:
  // Made even on success, so E must be default-constructible here, which the general template does
  // not ask for.
  E e_{};
  bool ok_ = true;
};

}  // namespace vemra
#endif

// Moravane's run-time library: start-up through a project descriptor, wide
// strings and their ANSI conversion, one-character fixed-length strings,
// dynamic arrays of 16-bit integers, and external functions bound by name at
// their first call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "modrtl_system.h"

namespace modrtl {

using Integer = std::int16_t;
using Long = std::int32_t;

// ---- Run-time errors

// Ends the program: the message on standard error (and, for a windowed
// Windows program, in a message box), then exit status 1. The layer throws
// nothing, so a program built on it carries no unwinder.
// The message is the pieces one after another.
[[noreturn]] void RunTimeError(std::initializer_list<std::string_view> message);
// The run-time error for memory that cannot be had.
[[noreturn]] void OutOfMemory();

// ---- Start-up

using StartProcedure = void (*)();

struct ModuleDescriptor {
  const char* name;
};

struct ProjectDescriptor {
  const char* name;
  const ModuleDescriptor* modules;
  // Unread here, but kept: the descriptor states the whole project, whatever its run-time uses.
  int moduleCount;
  int windowCount;
  StartProcedure start;  // the object to start
};

// Runs the project's start procedure, then ends the process with status 0.
[[noreturn]] void RuntimeMain(const ProjectDescriptor& project);

// ---- Strings

// Characters followed by a NUL: UTF-16 code units for the wide strings a
// program works with, bytes for the ANSI copies handed to the system. Up to
// kShort characters live in the string itself, so short texts never reach
// the heap. Copies are deep; a string that was moved from is empty.
//
// Why not std::u16string and std::string: their operations throw, which
// brings the C++ unwinder into the program and the exception pool that
// libstdc++ sets up at every start (this layer ends the program on an error
// instead, and start-up instructions are one of bench/bench.py's figures);
// and std::u16string keeps only 7 characters in place, so every line the
// program writes would reach the heap.
template <typename Char>
class BasicString {
 public:
  BasicString() = default;
  // NOLINTNEXTLINE(google-explicit-constructor): a literal stands for a string
  BasicString(const Char* text) : BasicString(text, Traits::length(text)) {}
  BasicString(const Char* text, std::size_t length) { Traits::copy(Reserve(length), text, length); }
  BasicString(std::size_t length, Char fill) { Traits::assign(Reserve(length), length, fill); }
  BasicString(const BasicString& other) : BasicString(other.data(), other.size()) {}
  BasicString(BasicString&& other) noexcept { *this = std::move(other); }
  BasicString& operator=(const BasicString& other) {
    if (this != &other) *this = BasicString(other);
    return *this;
  }
  BasicString& operator=(BasicString&& other) noexcept;
  ~BasicString() { Release(); }

  [[nodiscard]] std::size_t size() const { return length_; }
  [[nodiscard]] bool empty() const { return length_ == 0; }
  [[nodiscard]] const Char* data() const { return characters_; }
  Char* data() { return characters_; }
  Char operator[](std::size_t index) const { return characters_[index]; }
  Char& operator[](std::size_t index) { return characters_[index]; }

  friend BasicString operator+(const BasicString& left, const BasicString& right) {
    return {left.data(), left.size(), right.data(), right.size()};
  }
  friend BasicString operator+(const BasicString& left, const Char* right) {
    return {left.data(), left.size(), right, Traits::length(right)};
  }
  friend BasicString operator+(const Char* left, const BasicString& right) {
    return {left, Traits::length(left), right.data(), right.size()};
  }
  friend bool operator==(const BasicString& left, const BasicString& right) {
    return left.size() == right.size() && Traits::compare(left.data(), right.data(), left.size()) == 0;
  }

 private:
  using Traits = std::char_traits<Char>;
  static constexpr std::size_t kShort = 15;

  // A concatenation, made in one piece.
  BasicString(const Char* left, std::size_t leftLength, const Char* right, std::size_t rightLength) {
    Char* characters = Reserve(leftLength + rightLength);
    Traits::copy(characters, left, leftLength);
    Traits::copy(characters + leftLength, right, rightLength);
  }

  // Room for a new string's characters; sets its length and closing NUL.
  Char* Reserve(std::size_t length);
  void Release() {
    if (characters_ != short_) std::free(characters_);
  }

  // short_ while length_ <= kShort, else a block on the heap.
  Char* characters_ = short_;
  std::size_t length_ = 0;
  Char short_[kShort + 1] = {};
};

extern template class BasicString<char16_t>;
extern template class BasicString<char>;

using WideString = BasicString<char16_t>;
using AnsiString = BasicString<char>;

// Text constants.
inline constexpr char16_t CrLf[] = u"\r\n";
inline constexpr char16_t Cr[] = u"\r";

// Decimal digits, "-" in front only for a negative value, no leading blank.
WideString IntegerToText(Integer value);
Long Len(const WideString& text);
// By character code: negative, 0 when equal, positive.
int Compare(const WideString& left, const WideString& right);

// The ANSI code page's bytes for a wide string and back; characters the code
// page lacks become "?".
AnsiString ToAnsi(const WideString& text);
WideString FromAnsi(const AnsiString& bytes);

// A fixed-length string of exactly one character; starts as NUL.
class FixedString1 {
 public:
  // Keeps the first character; an empty value fills with a blank.
  FixedString1& operator=(const WideString& value);
  [[nodiscard]] WideString Value() const { return {1, character_}; }

 private:
  char16_t character_ = u'\0';
};

// ---- Dynamic arrays

// A dynamic array of 16-bit integers with its own bounds; released when it
// goes out of scope if it was not erased before. Create and the subscript are
// inline so that a loop right after Create sees the bounds and can drop its
// checks; the storage comes from calloc, which the compiler knows leaves the
// array's own fields alone.
class IntegerArray {
 public:
  IntegerArray() = default;
  IntegerArray(const IntegerArray&) = delete;
  IntegerArray& operator=(const IntegerArray&) = delete;
  ~IntegerArray() { std::free(elements_); }

  // Zero-filled; upper is lower - 1 for an empty array.
  void Create(Long lower, Long upper) {
    if (locks_ != 0) Locked();
    const std::int64_t count = std::int64_t{upper} - lower + 1;
    if (count < 0) OutOfRange();
    auto* elements = static_cast<Integer*>(std::calloc(static_cast<std::size_t>(count), sizeof(Integer)));
    if (elements == nullptr && count != 0) OutOfMemory();
    std::free(elements_);
    elements_ = elements;
    lower_ = lower;
    count_ = static_cast<std::size_t>(count);
  }
  Integer& operator[](Long index) { return elements_[Offset(index)]; }
  void Lock();
  void Unlock();
  // The address of an element; the storage must be locked while it is used.
  void* ElementAddress(Long index);
  void Erase();

 private:
  [[nodiscard]] std::size_t Offset(Long index) const {
    const auto offset = static_cast<std::size_t>(std::int64_t{index} - lower_);
    if (offset >= count_) OutOfRange();
    return offset;
  }
  [[noreturn]] static void OutOfRange();
  [[noreturn]] static void Locked();

  Integer* elements_ = nullptr;
  std::size_t count_ = 0;
  Long lower_ = 0;
  int locks_ = 0;
};

// ---- External functions

// Any function's address, as the loader hands it out.
using Procedure = void (*)();
using Resolver = Procedure (*)(const char* library, const char* function);

// Finds a function by library and function name; ends the program with a
// message on standard error when there is none.
Procedure ResolveExternal(const char* library, const char* function);

// Keeps the system's last-error value after every external call, for a program to read later; Moravane never does.
void RecordLastError();
Long LastError();

// A declared external function: resolved on its first call, then called
// straight through the cached address.
template <typename Function>
class External {
 public:
  using Type = Function;

  constexpr External(const char* library, const char* function, Resolver resolve = ResolveExternal)
      : library_(library), function_(function), resolve_(resolve) {}

  template <typename... Args>
  auto operator()(Args... args) {
    if (address_ == nullptr) address_ = reinterpret_cast<Function>(resolve_(library_, function_));
    if constexpr (std::is_void_v<std::invoke_result_t<Function, Args...>>) {
      address_(args...);
      RecordLastError();
    } else {
      auto result = address_(args...);
      RecordLastError();
      return result;
    }
  }

 private:
  const char* library_;
  const char* function_;
  Resolver resolve_;
  Function address_ = nullptr;
};

}  // namespace modrtl

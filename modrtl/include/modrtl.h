// Moravane's run-time library: start-up through a project descriptor, wide
// strings and their ANSI conversion, one-character fixed-length strings,
// dynamic arrays of 16-bit integers, and external functions bound by name at
// their first call.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "modrtl_system.h"

namespace modrtl {

using Integer = std::int16_t;
using Long = std::int32_t;
using WideString = std::u16string;
using AnsiString = std::string;

inline const WideString CrLf = u"\r\n";
inline const WideString Cr = u"\r";

// ---- Start-up

using StartProcedure = void (*)();

struct ModuleDescriptor {
  const char* name;
};

struct ProjectDescriptor {
  const char* name;
  const ModuleDescriptor* modules;
  int moduleCount;
  int windowCount;
  StartProcedure start;  // the object to start
};

// Runs the project's start procedure, then ends the process with status 0.
[[noreturn]] void RuntimeMain(const ProjectDescriptor& project);

// ---- Strings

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
  [[nodiscard]] WideString Value() const { return {character_}; }

 private:
  char16_t character_ = u'\0';
};

// ---- Dynamic arrays

// A dynamic array of 16-bit integers with its own bounds; released when it
// goes out of scope if it was not erased before.
class IntegerArray {
 public:
  void Create(Long lower, Long upper);  // zero-filled
  Integer& operator[](Long index) { return elements_[Offset(index)]; }
  void Lock();
  void Unlock();
  // The address of an element; the storage must be locked while it is used.
  void* ElementAddress(Long index);
  void Erase();

 private:
  [[nodiscard]] std::size_t Offset(Long index) const {
    if (index < lower_ || index - lower_ >= static_cast<Long>(elements_.size())) OutOfRange();
    return static_cast<std::size_t>(index - lower_);
  }
  [[noreturn]] static void OutOfRange();

  std::vector<Integer> elements_;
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

// Keeps the system's last-error value after an external call.
void RecordLastError();
Long LastError();

// A declared external function: resolved on its first call, then called
// straight through the cached address.
template <typename Function>
class External {
 public:
  using Type = Function;

  External(const char* library, const char* function, Resolver resolve = ResolveExternal)
      : library_(library), function_(function), resolve_(resolve) {}

  template <typename... Args>
  auto operator()(Args&&... args) {
    if (address_ == nullptr) address_ = reinterpret_cast<Function>(resolve_(library_, function_));
    if constexpr (std::is_void_v<std::invoke_result_t<Function, Args...>>) {
      address_(std::forward<Args>(args)...);
      RecordLastError();
    } else {
      auto result = address_(std::forward<Args>(args)...);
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

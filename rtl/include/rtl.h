// Kestrune's run-time library: buffered text channels on standard input and
// output, the input/output status check, the heap, start-up, program end and
// the report of an unhandled error.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace rtl {

// Text built in place and cut at its capacity. Raising and reporting an error
// must not need the heap: running out of it may be the error.
template <std::size_t Capacity>
class FixedText {
 public:
  static constexpr std::size_t kCapacity = Capacity;

  FixedText() = default;
  explicit FixedText(std::string_view text) { Append(text); }

  FixedText& Append(std::string_view text) {
    for (const char c : text) {
      if (length_ == Capacity) break;
      text_[length_++] = c;
    }
    return *this;
  }
  [[nodiscard]] std::string_view View() const { return {text_.data(), length_}; }

 private:
  std::array<char, Capacity> text_{};
  std::size_t length_ = 0;
};

// An error's message, kept inside the error object itself.
using ErrorMessage = FixedText<48>;
// The report of an unhandled error; a module name is at most 255 bytes.
using ReportText = FixedText<512>;

// An error the library raises, as its report will name it. Nothing in a
// program catches one: raising it ends the run (see Raise).
class Exception {
 public:
  Exception(std::string_view className, std::string_view message, const void* address)
      : className_(className), message_(message), address_(address) {}

  [[nodiscard]] std::string_view ClassName() const { return className_; }
  [[nodiscard]] std::string_view Message() const { return message_.View(); }
  // Where the error was raised: the code that called the failing operation.
  [[nodiscard]] const void* Address() const { return address_; }

 private:
  std::string_view className_;
  ErrorMessage message_;
  const void* address_;
};

// A channel operation failed; the code is the operating system's.
class EInOutError : public Exception {
 public:
  EInOutError(int code, const void* address);
};

class EOutOfMemory : public Exception {
 public:
  explicit EOutOfMemory(const void* address) : Exception("EOutOfMemory", "Out of memory", address) {}
};

// Ends the run with the report of an unhandled error: what is buffered goes
// out first, then the report, straight to standard output; status 1. Needs
// neither the heap nor the C++ exception machinery.
[[noreturn]] void Raise(const Exception& error);

// Start-up, in this order. Reports of unhandled errors go to standard output,
// as befits a console program, so there is nothing left to mark at run time.
inline void MarkConsoleProgram() {}
void Initialise();

// Appends to the standard output channel's buffer.
void Write(std::string_view text);
void Write(std::int16_t value);

// Ends the line with CR LF; on a character device the buffer goes out at once.
void WriteLine();
template <typename... Pieces>
void WriteLine(const Pieces&... pieces) {
  (Write(pieces), ...);
  WriteLine();
}

// Discards standard input up to and including the next line feed, and
// nothing after it; end of input ends the read without an error.
void ReadLine();

// Raises EInOutError when a channel operation has failed since the last check.
void CheckInOut();

// A zero-filled block; raises EOutOfMemory rather than return nothing.
[[nodiscard]] void* AllocZeroed(std::size_t bytes);
void Release(void* block);

// Flushes and closes the standard channels and ends the process: status 0,
// or 1 when the output could not be written out.
[[noreturn]] void EndProgram();

// The parts of the report and of the error texts, for callers and tests.
ErrorMessage ErrorText(int code);
ReportText FormatReport(std::string_view className, std::string_view module, std::uintptr_t offset,
                        std::string_view message);

}  // namespace rtl

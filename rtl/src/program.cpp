// Start-up, the input/output status check, the report of an unhandled error
// and the end of the program.
#include <cstdlib>

#include "channels.h"
#include "decimal.h"
#include "error_texts.h"
#include "os.h"
#include "rtl.h"

namespace rtl {

EInOutError::EInOutError(int code, const void* address) : Exception("EInOutError", ErrorText(code).View(), address) {}

void Raise(const Exception& error) {
  const os::Module module = os::ModuleAt(error.Address());
  const auto offset = reinterpret_cast<std::uintptr_t>(error.Address()) - module.base;
  const ReportText report = FormatReport(error.ClassName(), module.fileName.View(), offset, error.Message());
  FlushOutput();
  os::WriteAll(os::RawStdOutput(), report.View().data(), report.View().size());
  std::_Exit(1);
}

void Initialise() { os::Initialise(); }

[[gnu::noinline]] void CheckInOut() {
  const int error = TakePendingError();
  if (error != 0) Raise(EInOutError(error, __builtin_return_address(0)));
}

[[gnu::noinline]] void* AllocZeroed(std::size_t bytes) {
  void* block = std::calloc(1, bytes);
  if (block == nullptr && bytes > 0) Raise(EOutOfMemory(__builtin_return_address(0)));
  return block;
}

void Release(void* block) { std::free(block); }

void EndProgram() {
  // Output that could not be written out is a failure, even at the very end.
  std::exit(CloseChannels() == 0 ? EXIT_SUCCESS : EXIT_FAILURE);
}

ErrorMessage ErrorText(int code) {
  for (const os::KnownError& known : os::kKnownErrors) {
    if (known.code == code) return ErrorMessage(known.text);
  }
  DecimalDigits digits;
  return ErrorMessage("I/O error ").Append(Decimal(code, digits));
}

ReportText FormatReport(std::string_view className, std::string_view module, std::uintptr_t offset,
                        std::string_view message) {
  // Upper-case hex, as wide as a pointer of this build.
  std::array<char, 2 * sizeof(void*)> address{};
  for (auto digit = address.rbegin(); digit != address.rend(); ++digit, offset >>= 4U) {
    *digit = "0123456789ABCDEF"[offset & 0xFU];
  }
  ReportText report("Exception ");
  report.Append(className).Append(" in module ").Append(module).Append(" at ");
  // A lone LF ends the first line, CR LF the message: the exact bytes that users' scripts match.
  report.Append({address.data(), address.size()}).Append(".\n").Append(message);
  if (!message.empty() && message.back() != '.') report.Append(".");
  return report.Append("\r\n");
}

}  // namespace rtl

// Start-up, the input/output status check, the report of an unhandled error
// and the end of the program.
#include <cstdlib>
#include <exception>
#include <string>

#include "channels.h"
#include "os.h"
#include "rtl.h"

namespace rtl {
namespace {

std::string ReportFor(const Exception& error) {
  const os::Module module = os::ModuleAt(error.Address());
  const auto offset = reinterpret_cast<std::uintptr_t>(error.Address()) - module.base;
  return FormatReport(error.ClassName(), module.fileName, offset, error.Message());
}

// An error nobody caught: what is buffered goes out first, then the report,
// straight to the standard output handle; then the process ends with 1.
[[noreturn]] void ReportUnhandledError() {
  std::string report = FormatReport("Exception", "?", 0, "Unknown error");
  try {
    if (const std::exception_ptr error = std::current_exception()) std::rethrow_exception(error);
  } catch (const Exception& error) {
    report = ReportFor(error);
  } catch (...) {  // not one of ours: the general report above stands
  }
  FlushOutput();
  os::WriteAll(os::RawStdOutput(), report.data(), report.size());
  std::_Exit(1);
}

}  // namespace

Exception::Exception(std::string message, const void* address) : message_(std::move(message)), address_(address) {}

EInOutError::EInOutError(int code, const void* address) : Exception(ErrorText(code), address), code_(code) {}

void MarkConsoleProgram() { std::set_terminate(ReportUnhandledError); }

void Initialise() { os::Initialise(); }

[[gnu::noinline]] void CheckInOut() {
  const int error = TakePendingError();
  if (error != 0) throw EInOutError(error, __builtin_return_address(0));
}

[[gnu::noinline]] void* AllocZeroed(std::size_t bytes) {
  void* block = std::calloc(1, bytes);
  if (block == nullptr && bytes > 0) throw EOutOfMemory(__builtin_return_address(0));
  return block;
}

void Release(void* block) { std::free(block); }

void EndProgram() {
  // Output that could not be written out is a failure, even at the very end.
  std::exit(CloseChannels() == 0 ? EXIT_SUCCESS : EXIT_FAILURE);
}

std::string ErrorText(int code) {
  if (const char* text = os::KnownErrorText(code)) return text;
  return "I/O error " + std::to_string(code);
}

std::string FormatReport(std::string_view className, std::string_view module, std::uintptr_t offset,
                         std::string_view message) {
  // Upper-case hex, as wide as a pointer of this build.
  std::string address(2 * sizeof(void*), '0');
  for (auto digit = address.rbegin(); digit != address.rend() && offset != 0; ++digit, offset >>= 4U) {
    *digit = "0123456789ABCDEF"[offset & 0xFU];
  }
  std::string report = "Exception ";
  report.append(className).append(" in module ").append(module).append(" at ").append(address).append(".\n");
  report.append(message);
  if (!message.empty() && message.back() != '.') report += '.';
  return report + "\r\n";
}

}  // namespace rtl

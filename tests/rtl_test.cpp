// The parts of Kestrune's run-time library whose faults the process tests
// would only show indirectly.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string_view>

#include "error_texts.h"
#include "rtl.h"
#include "std_output.h"

namespace {

TEST(Report, NamesClassModuleOffsetAndMessage) {
  const std::string width(2 * sizeof(void*) - 4, '0');
  struct Case {
    const char* message;
    std::string expected;
  };
  const Case cases[] = {
      {"Disk full", "Exception EInOutError in module kestrune at " + width + "2A0F.\nDisk full.\r\n"},
      {"Disk full.", "Exception EInOutError in module kestrune at " + width + "2A0F.\nDisk full.\r\n"},
      {"", "Exception EInOutError in module kestrune at " + width + "2A0F.\n\r\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rtl::FormatReport("EInOutError", "kestrune", 0x2A0F, c.message).View(), c.expected) << c.message;
  }
  EXPECT_EQ(rtl::FormatReport("E", "m", std::numeric_limits<std::uintptr_t>::max(), "x").View(),
            "Exception E in module m at " + std::string(2 * sizeof(void*), 'F') + ".\nx.\r\n");
}

// Raising an error ends the process with its report on standard output; the
// dying child sends that to standard error, where the test reads it (as text:
// the report's exact bytes are the process tests' to check).
TEST(Heap, UnsatisfiableAllocationReportsOutOfMemory) {
  EXPECT_EXIT(
      {
        SendStdOutputToStdError();
        rtl::Release(rtl::AllocZeroed(std::numeric_limits<std::size_t>::max() / 2));
      },
      testing::ExitedWithCode(1), "Exception EOutOfMemory in module \\S+ at \\w+\\.\\sOut of memory\\.");
}

TEST(Heap, BlockIsZeroFilled) {
  auto* block = static_cast<const unsigned char*>(rtl::AllocZeroed(2000));
  for (int i = 0; i < 2000; ++i) ASSERT_EQ(block[i], 0) << i;
  rtl::Release(const_cast<unsigned char*>(block));
}

TEST(ErrorText, KnownAndUnknownCodes) {
  // Whole, and the text of its own row: no code is listed twice.
  for (const rtl::os::KnownError& known : rtl::os::kKnownErrors) {
    EXPECT_EQ(rtl::ErrorText(known.code).View(), std::string_view(known.text)) << "code " << known.code;
  }
  EXPECT_EQ(rtl::ErrorText(98765).View(), "I/O error 98765");
  EXPECT_EQ(rtl::ErrorText(-2147483647 - 1).View(), "I/O error -2147483648");
  EXPECT_EQ(rtl::EInOutError(98765, nullptr).Message(), "I/O error 98765");
}

}  // namespace

// Our short texts for the GetLastError codes the library expects: the one
// table that ErrorText reads and the tests check, the README's table
// included.
#pragma once

#include <winerror.h>

#include "../error_text_table.h"

namespace rtl::os {

inline constexpr auto kKnownErrors = std::to_array<KnownError>({
    {ERROR_DISK_FULL, "Disk full"},
    {ERROR_HANDLE_DISK_FULL, "Disk full"},
    {ERROR_BROKEN_PIPE, "Broken pipe"},
    {ERROR_NO_DATA, "Broken pipe"},
    {ERROR_INVALID_HANDLE, "Invalid handle"},
    {ERROR_ACCESS_DENIED, "Access denied"},
    {ERROR_DIRECTORY, "Is a directory"},
    {ERROR_WRITE_FAULT, "Write fault"},
    {ERROR_READ_FAULT, "Read fault"},
    {WSAEWOULDBLOCK, "Channel would block"},
});
static_assert(AllFit(kKnownErrors), "an error text longer than an error's message would be cut");

}  // namespace rtl::os

// Our short texts for the errno codes the library expects: the one table
// that ErrorText reads and the tests check, the README's table included.
#pragma once

#include <cerrno>

#include "../error_text_table.h"

namespace rtl::os {

inline constexpr auto kKnownErrors = std::to_array<KnownError>({
    {ENOSPC, "Disk full"},
    {EDQUOT, "Disk quota exceeded"},
    {EFBIG, "File too large"},
    {EPIPE, "Broken pipe"},
    {EBADF, "Invalid handle"},
    {EACCES, "Access denied"},
    {EPERM, "Access denied"},
    {EISDIR, "Is a directory"},
    {EIO, "Input/output error"},
    {EAGAIN, "Channel would block"},
});
static_assert(AllFit(kKnownErrors), "an error text longer than an error's message would be cut");

}  // namespace rtl::os

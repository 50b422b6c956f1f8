// What the channels offer the library's start-up, checks and program end.
#pragma once

namespace rtl {

// The first channel failure since the last call, or 0; clears it.
int TakePendingError();

// Writes out what the output channel holds; a failure is left for the check.
void FlushOutput();

// Flushes and closes both standard channels: 0, or the output's error.
int CloseChannels();

}  // namespace rtl

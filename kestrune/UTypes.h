// Declarations shared by Kestrune's main procedure; no code of its own.
#pragma once

#include <array>
#include <cstdint>

// The 16-bit signed integer that `a`, `b`'s target and the block's elements share.
using TInt16 = std::int16_t;
using PInt16 = TInt16*;

// The heap block: 1000 elements, indices 0 to 999, 2000 bytes.
constexpr int kBlockLength = 1000;
using TBlock = std::array<TInt16, kBlockLength>;
using PBlock = TBlock*;
static_assert(sizeof(TBlock) == 2000);

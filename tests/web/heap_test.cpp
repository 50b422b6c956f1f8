// The browser programs' heap, run under node with the programs' memory
// size: every block handed out is aligned, lies inside the heap and apart
// from every block in use, however blocks are split and merged; calloc
// zero-fills memory that was used before; realloc keeps a block's contents;
// freed blocks are found again; aligned blocks are blocks as any other;
// and running out fails with ENOMEM and is survived. The first failure ends
// the run: a heap found wrong may be corrupt, and going on could hang in it.
#include <cerrno>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

// Where the linker starts the heap; it runs to the end of the program's memory.
extern "C" unsigned char __heap_base;

namespace {

const std::uintptr_t heapStart = reinterpret_cast<std::uintptr_t>(&__heap_base);
const std::uintptr_t memoryEnd = std::uintptr_t{__builtin_wasm_memory_size(0)} * 65536;

[[noreturn, gnu::format(printf, 1, 2)]] void Fail(const char* format, ...) {
  std::va_list details;
  va_start(details, format);
  std::fputs("FAILED: ", stdout);
  std::vprintf(format, details);
  std::putchar('\n');
  va_end(details);
  std::exit(EXIT_FAILURE);
}

void Check(bool ok, const char* what) {
  if (!ok) Fail("%s", what);
}

bool AllAre(const unsigned char* bytes, std::size_t size, unsigned char value) {
  for (std::size_t i = 0; i < size; ++i) {
    if (bytes[i] != value) return false;
  }
  return true;
}

// A block in use, filled with a byte of its own so that a write into it by
// anyone else shows when it is freed.
struct Block {
  unsigned char* bytes = nullptr;
  std::size_t size = 0;
  unsigned char fill = 0;
};

// Checks a block just handed out (aligned, inside the heap, apart from
// every block in use), then fills it.
void TakeIn(Block& block, const Block* inUse, std::size_t count) {
  const auto start = reinterpret_cast<std::uintptr_t>(block.bytes);
  if (start % alignof(std::max_align_t) != 0) Fail("block at %#lx is not aligned", start);
  if (start < heapStart || start > memoryEnd || block.size > memoryEnd - start) {
    Fail("block %#lx+%zu is not inside the heap %#lx..%#lx", start, block.size, heapStart, memoryEnd);
  }
  for (std::size_t i = 0; i < count; ++i) {
    const auto other = reinterpret_cast<std::uintptr_t>(inUse[i].bytes);
    if (&inUse[i] != &block && other != 0 && start < other + inUse[i].size && other < start + block.size) {
      Fail("block %#lx+%zu overlaps block %#lx+%zu in use", start, block.size, other, inUse[i].size);
    }
  }
  std::memset(block.bytes, block.fill, block.size);
}

// Checks that no one wrote into the block while it was in use, and frees it.
void Release(Block& block) {
  if (!AllAre(block.bytes, block.size, block.fill)) {
    Fail("block %p+%zu in use was written into by another", static_cast<void*>(block.bytes), block.size);
  }
  std::free(block.bytes);
  block = {};
}

// A fixed series of pseudo-random numbers.
std::uint32_t Next() {
  static std::uint32_t state = 1;
  state = state * 1103515245U + 12345U;
  return state >> 8;
}

// A new block in the slot, of 1 to 4000 bytes, mostly small; every other
// one from calloc, which must hand it out zero-filled.
void TakeSome(Block& block, const Block* inUse, std::size_t count) {
  static int taken = 0;
  const std::size_t bytes = (1 + Next() % 4000) >> Next() % 8;
  const std::size_t size = ++taken % 2 == 0 ? 1 : 1 + Next() % 8;
  block.size = (bytes / size + 1) * size;
  block.bytes = static_cast<unsigned char*>(size == 1 ? std::malloc(block.size) : std::calloc(block.size / size, size));
  Check(block.bytes != nullptr, "memory for a few blocks");
  if (size != 1 && !AllAre(block.bytes, block.size, 0)) {
    Fail("calloc(%zu, %zu) is not all zero", block.size / size, size);
  }
  block.fill = static_cast<unsigned char>(1 + taken % 255);
  TakeIn(block, inUse, count);
}

}  // namespace

int main() {
  // Blocks of many sizes, by malloc and by calloc, in rounds: every slot
  // filled, each block checked against all in use as it comes, then a
  // pseudo-random half freed in a mixed order, so that free blocks are split
  // and merged every way. This comes first: a block handed out twice shows
  // here, where the simpler checks below would walk the broken list for ever.
  Block slots[64];
  for (int round = 0; round < 50; ++round) {
    for (Block& slot : slots) {
      if (slot.bytes == nullptr) TakeSome(slot, slots, 64);
    }
    for (int i = 0; i < 32; ++i) {
      Block& slot = slots[Next() % 64];
      if (slot.bytes != nullptr) Release(slot);
    }
  }
  for (Block& slot : slots) {
    if (slot.bytes != nullptr) Release(slot);
  }

  // Used memory, freed and taken again by calloc, is zero-filled in full:
  // count elements of size bytes each.
  struct CallocCase {
    std::size_t count, size;
  };
  for (const CallocCase c :
       {CallocCase{1, 1}, {15, 1}, {16, 1}, {17, 1}, {2000, 1}, {4108, 1}, {1000, 2}, {5, 3}, {3, 1027}, {257, 16}}) {
    auto* used = static_cast<unsigned char*>(std::malloc(c.count * c.size));
    Check(used != nullptr && reinterpret_cast<std::uintptr_t>(used) % alignof(std::max_align_t) == 0, "aligned");
    std::memset(used, 0xA5, c.count * c.size);
    std::free(used);
    auto* zeroed = static_cast<unsigned char*>(std::calloc(c.count, c.size));
    if (zeroed == nullptr || !AllAre(zeroed, c.count * c.size, 0)) {
      Fail("calloc(%zu, %zu) of used memory is not all zero", c.count, c.size);
    }
    std::free(zeroed);
  }

  // Freed blocks are found again: many more allocations than the memory holds.
  for (int i = 0; i < 10000; ++i) {
    void* first = std::malloc(4108);
    void* second = std::calloc(1000, 2);
    Check(first != nullptr && second != nullptr, "freed memory is reused");
    std::free(first);
    std::free(second);
  }

  // Blocks in use do not overlap.
  auto* left = static_cast<unsigned char*>(std::malloc(100));
  auto* right = static_cast<unsigned char*>(std::malloc(100));
  std::memset(left, 1, 100);
  std::memset(right, 2, 100);
  Check(left[99] == 1 && right[0] == 2, "blocks do not overlap");
  std::free(left);
  std::free(right);

  // realloc keeps what the block held, as much as both sizes hold, growing
  // or shrinking; from nullptr it is malloc; a size it cannot have fails
  // with ENOMEM and leaves the block as it was.
  struct ReallocCase {
    std::size_t from, to;
  };
  for (const ReallocCase c :
       {ReallocCase{0, 10}, {1, 1000}, {1000, 1}, {16, 17}, {17, 16}, {100, 100}, {4000, 8}, {8, 4000}}) {
    auto* before = static_cast<unsigned char*>(c.from == 0 ? nullptr : std::malloc(c.from));
    for (std::size_t i = 0; i < c.from; ++i) before[i] = static_cast<unsigned char>(1 + i % 251);
    Block after{static_cast<unsigned char*>(std::realloc(before, c.to)), c.to, 0x3C};
    if (after.bytes == nullptr) Fail("realloc from %zu to %zu bytes failed", c.from, c.to);
    for (std::size_t i = 0; i < c.from && i < c.to; ++i) {
      if (after.bytes[i] != 1 + i % 251) Fail("realloc from %zu to %zu bytes lost byte %zu", c.from, c.to, i);
    }
    TakeIn(after, nullptr, 0);
    Release(after);
  }
  Block kept{static_cast<unsigned char*>(std::malloc(50)), 50, 0x77};
  TakeIn(kept, nullptr, 0);
  errno = 0;
  Check(std::realloc(kept.bytes, SIZE_MAX) == nullptr && errno == ENOMEM, "realloc to everything is ENOMEM");
  Release(kept);

  // An aligned block (what the standard containers ask for) is a block as
  // any other, up to the heap's own alignment; an alignment that is no power
  // of two, or wider than the heap's, is refused with EINVAL.
  struct AlignedCase {
    std::size_t alignment;
    int result;
  };
  for (const AlignedCase c : {AlignedCase{sizeof(void*), 0},
                              {alignof(std::max_align_t), 0},
                              {3, EINVAL},
                              {0, EINVAL},
                              {2 * alignof(std::max_align_t), EINVAL}}) {
    void* memory = nullptr;
    const int result = posix_memalign(&memory, c.alignment, 40);
    if (result != c.result) Fail("posix_memalign at %zu gave %d, not %d", c.alignment, result, c.result);
    errno = 0;
    void* other = aligned_alloc(c.alignment, 40);
    if ((other == nullptr) != (c.result != 0) || (other == nullptr && errno != EINVAL)) {
      Fail("aligned_alloc at %zu gave %p (errno %d)", c.alignment, other, errno);
    }
    for (void* each : {memory, other}) {
      if (each == nullptr) continue;
      Block block{static_cast<unsigned char*>(each), 40, 0x5A};
      TakeIn(block, nullptr, 0);
      Release(block);
    }
  }

  // Sizes that cannot be had fail with ENOMEM, however they are asked for.
  errno = 0;
  Check(std::calloc(SIZE_MAX / 2 + 2, 2) == nullptr && errno == ENOMEM, "calloc's overflowing size");
  errno = 0;
  Check(std::malloc(SIZE_MAX) == nullptr && errno == ENOMEM, "malloc of everything");

  // Exhausted by small blocks, then by ever smaller ones down to its last
  // bytes, each inside the heap; then all freed in a mixed order: the memory
  // merges back, and a block as large as most of it fits again.
  static Block blocks[2048];
  std::size_t count = 0;
  std::size_t total = 0;
  for (std::size_t size = 1000; size > 0; --size) {
    while (count < 2048 && (blocks[count].bytes = static_cast<unsigned char*>(std::malloc(size))) != nullptr) {
      blocks[count].size = size;
      blocks[count].fill = static_cast<unsigned char>(1 + count % 255);
      TakeIn(blocks[count], blocks, count);
      total += size;
      ++count;
    }
  }
  Check(count > 100 && count < 2048, "memory runs out");
  errno = 0;
  Check(std::malloc(1000) == nullptr && errno == ENOMEM, "out of memory is ENOMEM");
  errno = 0;
  Check(std::malloc(1) == nullptr && errno == ENOMEM, "out of its last bytes is ENOMEM");
  for (std::size_t i = 0; i < count; i += 2) Release(blocks[i]);
  for (std::size_t i = 1; i < count; i += 2) Release(blocks[i]);
  Block large{static_cast<unsigned char*>(std::malloc(total * 9 / 10)), total * 9 / 10, 0x5A};
  Check(large.bytes != nullptr, "freed neighbours merge");
  TakeIn(large, nullptr, 0);
  Release(large);

  std::puts("heap: all passed");
  return EXIT_SUCCESS;
}

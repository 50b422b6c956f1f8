// The browser programs' heap, run under node with the programs' memory
// size: blocks are aligned, zero-filled when they come again, found again
// after they are freed, and running out fails cleanly and is survived.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {

int failures = 0;

void Check(bool ok, const char* what) {
  if (!ok) {
    std::printf("FAILED: %s\n", what);
    ++failures;
  }
}

bool AllZero(const unsigned char* bytes, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    if (bytes[i] != 0) return false;
  }
  return true;
}

}  // namespace

int main() {
  // Reused memory is zero-filled by calloc; every block is aligned for any type.
  for (const std::size_t size : {1U, 15U, 16U, 17U, 2000U, 4108U}) {
    auto* used = static_cast<unsigned char*>(std::malloc(size));
    Check(used != nullptr && reinterpret_cast<std::uintptr_t>(used) % alignof(std::max_align_t) == 0, "aligned");
    std::memset(used, 0xA5, size);
    std::free(used);
    auto* zeroed = static_cast<unsigned char*>(std::calloc(size, 1));
    Check(zeroed != nullptr && AllZero(zeroed, size), "calloc zero-fills reused memory");
    std::free(zeroed);
  }

  // Freed blocks are found again: many more allocations than the memory holds.
  for (int i = 0; i < 10000; ++i) {
    void* first = std::malloc(4108);
    void* second = std::calloc(1000, 2);
    Check(first != nullptr && second != nullptr, "freed memory is reused");
    std::free(first);
    std::free(second);
    if (failures != 0) break;
  }

  // Blocks in use do not overlap.
  auto* left = static_cast<unsigned char*>(std::malloc(100));
  auto* right = static_cast<unsigned char*>(std::malloc(100));
  std::memset(left, 1, 100);
  std::memset(right, 2, 100);
  Check(left[99] == 1 && right[0] == 2, "blocks do not overlap");
  std::free(left);
  std::free(right);

  // Sizes that cannot be had fail with ENOMEM, however they are asked for.
  errno = 0;
  Check(std::calloc(SIZE_MAX / 2 + 2, 2) == nullptr && errno == ENOMEM, "calloc's overflowing size");
  errno = 0;
  Check(std::malloc(SIZE_MAX) == nullptr && errno == ENOMEM, "malloc of everything");

  // Exhausted by small blocks, then all freed in a mixed order: the memory
  // merges back, and a block as large as most of it fits again.
  void* blocks[2048];
  std::size_t count = 0;
  while (count < 2048 && (blocks[count] = std::malloc(1000)) != nullptr) ++count;
  Check(count > 100 && count < 2048, "memory runs out");
  errno = 0;
  Check(std::malloc(1000) == nullptr && errno == ENOMEM, "out of memory is ENOMEM");
  for (std::size_t i = 0; i < count; i += 2) std::free(blocks[i]);
  for (std::size_t i = 1; i < count; i += 2) std::free(blocks[i]);
  void* large = std::malloc(count * 1000 * 9 / 10);
  Check(large != nullptr, "freed neighbours merge");
  std::free(large);

  std::puts(failures == 0 ? "heap: all passed" : "heap: failures");
  return failures == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}

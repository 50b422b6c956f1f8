// The heap of a program in the browser: the few allocations the programs and
// their waits for input make, served first fit from a list of free blocks in
// address order. A freed block merges with free neighbours, so memory that
// comes back is found again; new memory is taken from the end of the heap,
// which runs from where the linker put its start to the end of the
// program's memory (which does not grow). When there is none left the call
// fails with ENOMEM, and a `new` that fails ends the program as an
// uncaught bad_alloc does (abort). A pointer given back that the heap never
// handed out, or gave back before, ends it too, as the C library does on
// Linux, before the list of free blocks is spoilt. The stepping build's heap
// (STEPPING_HEAP) also tells the page of each block it hands out and takes
// back, and of each it has no room for.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#ifdef STEPPING_HEAP
// stepping/web/stepping.js: a block handed out (its size as asked), or taken
// back (size 0); a block of `size` bytes there was no room for.
extern "C" void stepping_heap(void* address, std::size_t size);
extern "C" void stepping_refused(std::size_t size);
#else
static void stepping_heap(void* /*address*/, std::size_t /*size*/) {}
static void stepping_refused(std::size_t /*size*/) {}
#endif

namespace {

// In front of every block; its size keeps what follows aligned for any type.
union Header {
  struct {
    std::size_t size;     // of the whole block, this header included
    Header* next;         // the next free block, while this one is free
    std::uintptr_t held;  // HeldMark(this) while handed out, else 0
  } block;
  std::max_align_t alignment;
};

Header* freeBlocks = nullptr;

// Where the heap's unused memory starts: at first the linker's heap start.
extern "C" unsigned char __heap_base;
std::uintptr_t unused = reinterpret_cast<std::uintptr_t>(&__heap_base);

// `size` bytes from the unused memory, aligned as a block; nullptr if they are not there.
Header* TakeUnused(std::size_t size) {
  const std::uintptr_t start = (unused + sizeof(Header) - 1) / sizeof(Header) * sizeof(Header);
  const std::uint64_t end = std::uint64_t{__builtin_wasm_memory_size(0)} * 65536;
  if (start > end || size > end - start) return nullptr;
  unused = start + size;
  return reinterpret_cast<Header*>(start);
}

void* OutOfMemory(std::size_t bytes) {
  stepping_refused(bytes);
  errno = ENOMEM;
  return nullptr;
}

// What a block's header holds while it is handed out: a word that the
// program's own data at that place is unlikely to hold.
std::uintptr_t HeldMark(const Header* block) { return reinterpret_cast<std::uintptr_t>(block) ^ 0x48656C64u; }

void* HandedOut(Header* block, std::size_t bytes) {
  block->block.held = HeldMark(block);
  stepping_heap(block + 1, bytes);
  return block + 1;
}

// The header of the block the heap handed out at `memory`, or nullptr when
// it handed out none there or has taken it back: only a place inside the
// heap's used memory, where a header can be, is read.
Header* HeaderOf(void* memory) {
  const auto address = reinterpret_cast<std::uintptr_t>(memory);
  const auto start = reinterpret_cast<std::uintptr_t>(&__heap_base);
  if (address % alignof(Header) != 0 || address < start + sizeof(Header) || address > unused) return nullptr;
  Header* block = static_cast<Header*>(memory) - 1;
  return block->block.held == HeldMark(block) ? block : nullptr;
}

// A block of at least `size` bytes, its header included, from the free list
// or the unused memory; nullptr if there is none. Not yet told to the page.
Header* Take(std::size_t size) {
  for (Header** link = &freeBlocks; *link != nullptr; link = &(*link)->block.next) {
    Header* found = *link;
    if (found->block.size < size) continue;
    if (found->block.size - size >= 2 * sizeof(Header)) {
      // Hand out its end; the rest stays free where it is.
      found->block.size -= size;
      found = reinterpret_cast<Header*>(reinterpret_cast<char*>(found) + found->block.size);
      found->block.size = size;
    } else {
      *link = found->block.next;
    }
    return found;
  }
  Header* fresh = TakeUnused(size);
  if (fresh != nullptr) fresh->block.size = size;
  return fresh;
}

// The block put back in the free list, merged with the free blocks beside it.
void PutBack(Header* freed) {
  Header* before = nullptr;
  Header* after = freeBlocks;
  while (after != nullptr && after < freed) {
    before = after;
    after = after->block.next;
  }
  freed->block.next = after;
  if (after != nullptr && reinterpret_cast<char*>(freed) + freed->block.size == reinterpret_cast<char*>(after)) {
    freed->block.size += after->block.size;
    freed->block.next = after->block.next;
  }
  if (before == nullptr) {
    freeBlocks = freed;
  } else if (reinterpret_cast<char*>(before) + before->block.size == reinterpret_cast<char*>(freed)) {
    before->block.size += freed->block.size;
    before->block.next = freed->block.next;
  } else {
    before->block.next = freed;
  }
}

// The size of a block that holds `bytes`, its header included; 0 when no block can.
std::size_t BlockSize(std::size_t bytes) {
  if (bytes > SIZE_MAX / 2) return 0;
  return (bytes + 2 * sizeof(Header) - 1) / sizeof(Header) * sizeof(Header);
}

// `bytes` whose address is a multiple of `alignment` (a power of two): a
// block with room to spare, the part in front of the aligned address made a
// free block of its own (a header at least), so that free() of the aligned
// address finds its header right in front of it as for any block.
void* Aligned(std::size_t alignment, std::size_t bytes) {
  const std::size_t size = BlockSize(bytes);
  if (size == 0 || alignment > SIZE_MAX / 4) return OutOfMemory(bytes);
  // Every block is aligned for any type: more is asked only beyond that.
  const std::size_t spare = alignment <= alignof(Header) ? 0 : alignment + sizeof(Header);
  Header* block = Take(size + spare);
  if (block == nullptr) return OutOfMemory(bytes);
  const auto start = reinterpret_cast<std::uintptr_t>(block + 1);
  if (start % alignment != 0) {
    // Both multiples of the header's alignment, as every address the heap hands out is.
    const std::uintptr_t aligned = (start + sizeof(Header) + alignment - 1) / alignment * alignment;
    const std::size_t front = aligned - start;
    Header* moved = reinterpret_cast<Header*>(aligned) - 1;
    moved->block.size = block->block.size - front;
    block->block.size = front;
    block->block.held = 0;
    PutBack(block);
    block = moved;
  }
  return HandedOut(block, bytes);
}

}  // namespace

extern "C" {

void* malloc(std::size_t bytes) {
  const std::size_t size = BlockSize(bytes);
  Header* block = size == 0 ? nullptr : Take(size);
  return block == nullptr ? OutOfMemory(bytes) : HandedOut(block, bytes);
}

void free(void* memory) {
  if (memory == nullptr) return;
  stepping_heap(memory, 0);
  Header* freed = HeaderOf(memory);
  if (freed == nullptr) std::abort();
  freed->block.held = 0;
  PutBack(freed);
}

// Aligned blocks, which C++'s new of an over-aligned type and the standard
// containers' allocators reach; free() gives them back like any other.
int posix_memalign(void** memory, std::size_t alignment, std::size_t bytes) {
  if (alignment == 0 || (alignment & (alignment - 1)) != 0 || alignment % sizeof(void*) != 0) return EINVAL;
  const int saved = errno;
  void* block = Aligned(alignment, bytes);
  if (block == nullptr) {
    errno = saved;
    return ENOMEM;
  }
  *memory = block;
  return 0;
}

void* aligned_alloc(std::size_t alignment, std::size_t bytes) {
  if (alignment == 0 || (alignment & (alignment - 1)) != 0) {
    errno = EINVAL;
    return nullptr;
  }
  return Aligned(alignment, bytes);
}

void* memalign(std::size_t alignment, std::size_t bytes) { return aligned_alloc(alignment, bytes); }

// Zero-filled, whether the memory is new or was used before; malloc tells
// the stepping build's page of it.
void* calloc(std::size_t count, std::size_t size) {
  if (size != 0 && count > SIZE_MAX / size) return OutOfMemory(SIZE_MAX);
  void* memory = malloc(count * size);
  if (memory != nullptr) std::memset(memory, 0, count * size);
  return memory;
}

// A block of `bytes` with the contents of `memory` (as many as both hold),
// which is given back. It always moves, so that the stepping build's page
// sees the block of the new size handed out; when there is no room, the old
// block stays as it was.
void* realloc(void* memory, std::size_t bytes) {
  if (memory == nullptr) return malloc(bytes);
  const Header* block = HeaderOf(memory);
  if (block == nullptr) std::abort();
  const std::size_t held = block->block.size - sizeof(Header);
  void* moved = malloc(bytes);
  if (moved == nullptr) return nullptr;
  std::memcpy(moved, memory, bytes < held ? bytes : held);
  free(memory);
  return moved;
}

}  // extern "C"

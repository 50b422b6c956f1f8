// Browser back end of the std layer: the C library's standard streams, which
// std::cout, std::cin, printf and scanf go through, are the program's
// terminal on the page, a character device in line mode (std-host.js): what
// is written to standard output or error appears there, and a read waits for
// the line the user ends with Enter, or the end of input (Ctrl+D). These are
// the calls the C library makes of the system for a descriptor; their
// definitions here take the place of the ones that would need a file system,
// which the page does not have.
// Error codes are errno's, which the system's are.
#include <emscripten.h>
#include <wasi/api.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>

namespace {

// The page's terminal for this run: write(bytes) gives 0 or an errno code.
EM_JS(int, TerminalWrite, (const void* data, std::size_t size),
      { return Module.terminal.write(HEAPU8.slice(data, data + size)); });

// Waits for a line: up to `size` bytes of it, its line feed included if it
// fits, the rest kept for the next read. Nothing at all: input has ended.
EM_ASYNC_JS(int, TerminalReadLine, (void* buffer, std::size_t size), {
  const line = await Module.terminal.readLine(size);
  HEAPU8.set(line, buffer);
  return line.length;
});

constexpr __wasi_fd_t kInput = 0;
constexpr __wasi_fd_t kOutput = 1;
constexpr __wasi_fd_t kError = 2;

}  // namespace

extern "C" {

__wasi_errno_t __wasi_fd_write(__wasi_fd_t fd, const __wasi_ciovec_t* pieces, std::size_t count,
                               __wasi_size_t* written) {
  if (fd != kOutput && fd != kError) return EBADF;
  *written = 0;
  for (std::size_t index = 0; index < count; ++index) {
    if (pieces[index].buf_len == 0) continue;
    if (const int error = TerminalWrite(pieces[index].buf, pieces[index].buf_len); error != 0) return error;
    *written += pieces[index].buf_len;
  }
  return 0;
}

// One line at most, across the pieces: the first read waits for it, the
// next pieces take what is left of it. What was written is shown first, as
// a terminal's reader sees a prompt that does not end its line.
__wasi_errno_t __wasi_fd_read(__wasi_fd_t fd, const __wasi_iovec_t* pieces, std::size_t count, __wasi_size_t* got) {
  if (fd != kInput) return EBADF;
  std::fflush(stdout);
  *got = 0;
  for (std::size_t index = 0; index < count; ++index) {
    const __wasi_iovec_t& piece = pieces[index];
    if (piece.buf_len == 0) continue;
    const auto part = static_cast<std::size_t>(TerminalReadLine(piece.buf, piece.buf_len));
    *got += part;
    if (part < piece.buf_len || piece.buf[part - 1] == '\n') break;
  }
  return 0;
}

// A terminal has no position to move to.
__wasi_errno_t __wasi_fd_seek(__wasi_fd_t fd, __wasi_filedelta_t /*offset*/, __wasi_whence_t /*whence*/,
                              __wasi_filesize_t* /*position*/) {
  return fd <= kError ? ESPIPE : EBADF;
}

// The terminal stays with the page.
__wasi_errno_t __wasi_fd_close(__wasi_fd_t fd) { return fd <= kError ? 0 : EBADF; }

// The page has no files: opening one (fopen, std::ifstream, std::ofstream)
// finds nothing there, where the C library's stand-in would give
// descriptor 0, standard input, as if it were the file.
long __syscall_open(long /*path*/, long /*flags*/, ...) { return -ENOENT; }

}  // extern "C"

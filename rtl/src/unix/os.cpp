// POSIX back end: file descriptors 0 and 1, errno codes.
#include "../os.h"

#include <fcntl.h>
#include <link.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>

#include <array>
#include <string_view>

namespace rtl::os {
namespace {

Device DeviceOf(int fd, const struct stat& info) {
  if (S_ISREG(info.st_mode) || S_ISBLK(info.st_mode)) {
    return lseek(fd, 0, SEEK_CUR) >= 0 ? Device::kSeekable : Device::kOther;
  }
  if (S_ISFIFO(info.st_mode)) return Device::kPipe;
  if (S_ISSOCK(info.st_mode)) return Device::kSocket;
  if (S_ISCHR(info.st_mode) && isatty(fd) != 0) return Device::kTerminal;
  return Device::kOther;
}

// Classifying the device costs system calls, so only input asks for it.
StdChannel OpenDescriptor(int fd, bool forInput) {
  struct stat info {};
  if (fstat(fd, &info) != 0) return {fd, Device::kOther, false, errno};
  return {fd, forInput ? DeviceOf(fd, info) : Device::kOther, S_ISCHR(info.st_mode), 0};
}

// Each retries a call that a signal interrupted; -1 with errno on failure.
ssize_t ReadSome(int fd, char* buffer, std::size_t size) {
  ssize_t count = 0;
  do {
    count = read(fd, buffer, size);
  } while (count < 0 && errno == EINTR);
  return count;
}

ssize_t ReceiveSome(int fd, char* buffer, std::size_t size, int flags) {
  ssize_t count = 0;
  do {
    count = recv(fd, buffer, size, flags);
  } while (count < 0 && errno == EINTR);
  return count;
}

// Drops up to `size` bytes that were looked at a moment ago; `taken` is how
// many it dropped. Another reader of the same pipe or socket may have taken
// some of them since: when the writer has closed too, that is the end of
// input, not a failure.
int Consume(int fd, char* buffer, std::size_t size, bool socket, std::size_t& taken) {
  taken = 0;
  while (taken < size) {
    const ssize_t count =
        socket ? ReceiveSome(fd, buffer + taken, size - taken, 0) : ReadSome(fd, buffer + taken, size - taken);
    if (count < 0) return errno;
    if (count == 0) return 0;
    taken += static_cast<std::size_t>(count);
  }
  return 0;
}

// Reads what is there, up to `size` bytes.
int ReadPlainly(int fd, char* buffer, std::size_t size, std::size_t& got) {
  const ssize_t count = ReadSome(fd, buffer, size);
  if (count < 0) return errno;
  got = static_cast<std::size_t>(count);
  return 0;
}

// A file: read a block, then move back to just after the line.
int ReadFromFile(int fd, char* buffer, std::size_t size, std::size_t& got) {
  const ssize_t count = ReadSome(fd, buffer, size);
  if (count < 0) return errno;
  got = LinePart(buffer, static_cast<std::size_t>(count));
  const auto unread = static_cast<off_t>(static_cast<std::size_t>(count) - got);
  if (unread > 0 && lseek(fd, -unread, SEEK_CUR) < 0) return errno;
  return 0;
}

// A private pipe that a look at standard input's pipe is copied into by
// tee(2): that consumes nothing, so the line's end can be found first and
// then exactly the line read. Made at first use. A sandbox may refuse tee(2)
// or the pipe itself (ENOSYS, EPERM), and some pipes cannot be looked into
// (EINVAL): then it is never tried again and the pipe is read a byte at a time.
int lookAhead[2] = {-1, -1};
bool lookAheadRefused = false;

bool OpenLookAhead(int fd) {
  if (lookAheadRefused) return false;
  if (lookAhead[0] >= 0) return true;
  if (pipe2(lookAhead, O_CLOEXEC) != 0) {
    lookAheadRefused = true;
    return false;
  }
  // As large as the pipe it looks into, so that one look can take all it holds.
  const int capacity = fcntl(fd, F_GETPIPE_SZ);
  if (capacity > 0) fcntl(lookAhead[1], F_SETPIPE_SZ, capacity);
  return true;
}

// Copies a look at what the pipe holds into the look-ahead pipe: how much,
// or -1 when the look is refused.
ssize_t LookInto(int fd, std::size_t size) {
  if (!OpenLookAhead(fd)) return -1;
  ssize_t seen = 0;
  do {
    seen = tee(fd, lookAhead[1], size, 0);
  } while (seen < 0 && errno == EINTR);
  if (seen < 0) lookAheadRefused = true;
  return seen;
}

// A pipe: look at what it holds, then read just the line's part of it.
// Without a look, one byte at a time: a failure of the pipe itself then
// shows in that read.
int ReadFromPipe(int fd, char* buffer, std::size_t size, std::size_t& got) {
  const ssize_t seen = LookInto(fd, size);
  if (seen < 0) return ReadPlainly(fd, buffer, 1, got);
  // The look-ahead pipe holds exactly what was seen: take it all back out.
  for (std::size_t taken = 0; taken < static_cast<std::size_t>(seen);) {
    const ssize_t count = ReadSome(lookAhead[0], buffer + taken, static_cast<std::size_t>(seen) - taken);
    if (count <= 0) return count < 0 ? errno : EIO;
    taken += static_cast<std::size_t>(count);
  }
  return Consume(fd, buffer, LinePart(buffer, static_cast<std::size_t>(seen)), false, got);
}

// A stream socket: peek, then receive just the line's part.
int ReadFromSocket(int fd, char* buffer, std::size_t size, std::size_t& got) {
  const ssize_t seen = ReceiveSome(fd, buffer, size, MSG_PEEK);
  if (seen < 0) return errno;
  return Consume(fd, buffer, LinePart(buffer, static_cast<std::size_t>(seen)), true, got);
}

// A terminal in canonical mode hands over at most one line per read; out of
// it (non-canonical or raw), a read takes whatever was typed ahead, so it
// goes one byte at a time. The mode is asked each time: it is the terminal's,
// and another process may change it. Out of line mode a terminal has no end
// of input: with VMIN 0 a read that finds nothing typed (yet, or within
// VTIME) returns 0 bytes, so it waits for input, or for a hang-up, which the
// read after it reports.
int ReadFromTerminal(int fd, char* buffer, std::size_t size, std::size_t& got) {
  termios mode{};
  const bool lineAtATime = tcgetattr(fd, &mode) == 0 && (mode.c_lflag & ICANON) != 0;
  if (lineAtATime) return ReadPlainly(fd, buffer, size, got);
  for (;;) {
    const int error = ReadPlainly(fd, buffer, 1, got);
    if (error != 0 || got > 0) return error;
    pollfd typed{fd, POLLIN, 0};
    if (poll(&typed, 1, -1) < 0 && errno != EINTR) return errno;
    if ((typed.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) return ReadPlainly(fd, buffer, 1, got);
  }
}

// The program's file name, read into place.
FixedText<256> ExecutableName() {
  std::array<char, 4096> path{};
  const ssize_t length = readlink("/proc/self/exe", path.data(), path.size() - 1);
  if (length <= 0) return FixedText<256>("?");
  const std::string_view full(path.data(), static_cast<std::size_t>(length));
  return FixedText<256>(FileNameOf(full, "/"));
}

}  // namespace

StdChannel OpenStdInput() { return OpenDescriptor(STDIN_FILENO, true); }

StdChannel OpenStdOutput() {
  StdChannel channel = OpenDescriptor(STDOUT_FILENO, false);
  // Open for reading only, it could not take a single byte.
  if (channel.error == 0 && (fcntl(STDOUT_FILENO, F_GETFL) & O_ACCMODE) == O_RDONLY) channel.error = EBADF;
  return channel;
}

Handle RawStdOutput() { return STDOUT_FILENO; }

int WriteAll(Handle handle, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = write(static_cast<int>(handle), data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return 0;
}

int ReadUpToLineEnd(const StdChannel& channel, char* buffer, std::size_t size, std::size_t& got) {
  const int fd = static_cast<int>(channel.handle);
  got = 0;
  switch (channel.device) {
    case Device::kSeekable: return ReadFromFile(fd, buffer, size, got);
    case Device::kPipe: return ReadFromPipe(fd, buffer, size, got);
    case Device::kSocket: return ReadFromSocket(fd, buffer, size, got);
    case Device::kTerminal: return ReadFromTerminal(fd, buffer, size, got);
    case Device::kOther: return ReadPlainly(fd, buffer, 1, got);
  }
  return EINVAL;
}

int Close(Handle handle) { return close(static_cast<int>(handle)) == 0 ? 0 : errno; }

Module ModuleAt(const void* address) {
  struct Search {
    std::uintptr_t address;
    Module found;
  } search{reinterpret_cast<std::uintptr_t>(address), {}};
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t /*size*/, void* data) {
        auto& s = *static_cast<Search*>(data);
        for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
          const auto& segment = info->dlpi_phdr[i];
          const std::uintptr_t start = info->dlpi_addr + segment.p_vaddr;
          if (segment.p_type != PT_LOAD || s.address < start || s.address >= start + segment.p_memsz) continue;
          // The executable itself is listed first, with an empty name.
          const std::string_view name = info->dlpi_name;
          s.found.fileName = name.empty() ? ExecutableName() : FixedText<256>(FileNameOf(name, "/"));
          s.found.base = info->dlpi_addr;
          return 1;
        }
        return 0;
      },
      &search);
  return search.found;
}

void Initialise() {
  // A write to a pipe whose reader has gone, or past the file-size limit,
  // must fail with EPIPE or EFBIG and take the usual path, not kill us.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace rtl::os

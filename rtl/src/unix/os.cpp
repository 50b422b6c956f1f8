// POSIX back end: file descriptors 0 and 1, errno codes.
#include "../os.h"

#include <link.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>

#include <array>
#include <string_view>

namespace rtl::os {
namespace {

StdChannel OpenDescriptor(int fd) {
  struct stat info {};
  if (fstat(fd, &info) != 0) return {fd, false, errno};
  return {fd, S_ISCHR(info.st_mode), 0};
}

std::string ExecutableName() {
  std::array<char, 4096> path{};
  const ssize_t length = readlink("/proc/self/exe", path.data(), path.size() - 1);
  if (length <= 0) return "?";
  const std::string_view full(path.data(), static_cast<std::size_t>(length));
  return std::string(full.substr(full.rfind('/') + 1));
}

}  // namespace

StdChannel OpenStdInput() { return OpenDescriptor(STDIN_FILENO); }
StdChannel OpenStdOutput() { return OpenDescriptor(STDOUT_FILENO); }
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

int Read(Handle handle, char* buffer, std::size_t size, std::size_t& got) {
  for (;;) {
    const ssize_t count = read(static_cast<int>(handle), buffer, size);
    if (count >= 0) {
      got = static_cast<std::size_t>(count);
      return 0;
    }
    if (errno != EINTR) return errno;
  }
}

int Close(Handle handle) { return close(static_cast<int>(handle)) == 0 ? 0 : errno; }

const char* KnownErrorText(int code) {
  switch (code) {
    case ENOSPC: return "Disk full";
    case EDQUOT: return "Disk quota exceeded";
    case EFBIG: return "File too large";
    case EPIPE: return "Broken pipe";
    case EBADF: return "Invalid handle";
    case EACCES:
    case EPERM: return "Access denied";
    case EISDIR: return "Is a directory";
    case EIO: return "Input/output error";
    case EAGAIN: return "Channel would block";
    default: return nullptr;
  }
}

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
          s.found = {name.empty() ? ExecutableName() : std::string(name.substr(name.rfind('/') + 1)), info->dlpi_addr};
          return 1;
        }
        return 0;
      },
      &search);
  return search.found;
}

void Initialise() {
  // A write to a pipe whose reader has gone must fail with EPIPE, not kill us.
  std::signal(SIGPIPE, SIG_IGN);
}

}  // namespace rtl::os

// The console on Linux: the controlling terminal, read a byte at a time so
// that nothing typed after the line is taken.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "../console.h"

namespace kernel32::device {
namespace {

int terminal = -1;
bool lineEndedWithCr = false;      // an LF right after is the same Enter
bool inputEndedAfterPart = false;  // of a line: the next read reports the end

// Whether a read of the terminal that returned 0 bytes means "nothing yet":
// out of line mode a terminal has no end of input, and with VMIN 0 a read
// returns when nothing was typed (within VTIME). Then it waits for input;
// false at a hang-up, or in line mode, where 0 bytes is the end of input.
bool WaitedForInput() {
  termios mode{};
  if (tcgetattr(terminal, &mode) != 0 || (mode.c_lflag & ICANON) != 0) return false;
  pollfd typed{terminal, POLLIN, 0};
  while (poll(&typed, 1, -1) < 0) {
    if (errno != EINTR) return false;
  }
  return (typed.revents & (POLLHUP | POLLERR | POLLNVAL)) == 0;
}

}  // namespace

int Open() {
  terminal = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  lineEndedWithCr = inputEndedAfterPart = false;
  return terminal < 0 ? errno : 0;
}

void Close() {
  close(terminal);
  terminal = -1;
}

int Write(const char* bytes, std::size_t size, std::size_t& written) {
  written = 0;
  while (written < size) {
    const ssize_t count = write(terminal, bytes + written, size - written);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return count < 0 ? errno : EIO;
    written += static_cast<std::size_t>(count);
  }
  return 0;
}

// The user ends a line with CR or LF; a partial line that input or an error
// cut short is handed over as it is. When input ends after part of a line
// (in line mode Ctrl+D hands typed characters over without a line end, and a
// second Ctrl+D is the end), the part goes now and the end at the next read.
int ReadLine(char* line, std::size_t capacity, std::size_t& length) {
  length = 0;
  if (inputEndedAfterPart) {
    inputEndedAfterPart = false;
    return EIO;
  }
  while (length + 2 < capacity) {
    char c = 0;
    const ssize_t got = read(terminal, &c, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return length > 0 ? 0 : errno;
    if (got == 0 && WaitedForInput()) continue;
    if (got == 0) {
      inputEndedAfterPart = length > 0;
      return length > 0 ? 0 : EIO;
    }
    if (length == 0 && lineEndedWithCr) {
      lineEndedWithCr = false;
      if (c == '\n') continue;  // the second half of a CR LF Enter
    }
    if (c == '\r' || c == '\n') {
      lineEndedWithCr = c == '\r';
      line[length++] = '\r';
      line[length++] = '\n';
      return 0;
    }
    line[length++] = c;
  }
  return 0;
}

}  // namespace kernel32::device

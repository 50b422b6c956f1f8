// The buffered text channels on standard input and output, and the failure
// they leave for the next input/output status check.
#include "channels.h"

#include <array>
#include <cstddef>
#include <optional>

#include "decimal.h"
#include "os.h"
#include "rtl.h"

namespace rtl {
namespace {

constexpr std::size_t kOutputBufferSize = 128;
// Large enough to take a long line in few reads.
constexpr std::size_t kInputBufferSize = std::size_t{64} * 1024;

int pendingError = 0;  // the first failure since the last check

// Zero-initialised storage: it takes no room in the program file, and only
// the pages a read fills are ever touched.
std::array<char, kInputBufferSize> inputBuffer;

// Keeps a failure for the next check; the first one since the check wins.
void RecordFailure(int code) {
  if (pendingError == 0) pendingError = code;
}

// Opens its standard channel at first use; remembers why it could not.
class Channel {
 public:
  constexpr explicit Channel(os::StdChannel (*open)()) : open_(open) {}

  // The channel, opened now if this is its first use; nullptr when unusable.
  const os::StdChannel* Use() {
    if (!channel_) channel_ = open_();
    if (channel_->error != 0) {
      RecordFailure(channel_->error);
      return nullptr;
    }
    return &*channel_;
  }
  [[nodiscard]] bool Opened() const { return channel_ && channel_->error == 0; }
  [[nodiscard]] os::Handle Handle() const { return channel_->handle; }

 private:
  os::StdChannel (*open_)();
  std::optional<os::StdChannel> channel_;
};

class OutputChannel {
 public:
  void Append(std::string_view text) {
    if (channel_.Use() == nullptr) return;
    for (const char c : text) {
      if (used_ == buffer_.size()) Flush();
      buffer_[used_++] = c;
    }
  }

  void EndLine() {
    Append("\r\n");
    const os::StdChannel* channel = channel_.Use();
    if (channel != nullptr && channel->isCharDevice) Flush();
  }

  // Writes the buffer out; what could not be written is dropped. 0 or the error.
  int Flush() {
    if (used_ == 0 || !channel_.Opened()) return 0;
    const int error = os::WriteAll(channel_.Handle(), buffer_.data(), used_);
    used_ = 0;
    RecordFailure(error);
    return error;
  }

  // 0, or the error of the final flush or of the close.
  int Close() {
    if (!channel_.Opened()) return 0;
    const int flushed = Flush();
    const int closed = os::Close(channel_.Handle());
    return flushed != 0 ? flushed : closed;
  }

 private:
  Channel channel_{os::OpenStdOutput};
  std::array<char, kOutputBufferSize> buffer_{};
  std::size_t used_ = 0;
};

class InputChannel {
 public:
  // Reads up to the line's end and no further, so that the rest of the input
  // is left for whoever reads it next.
  void SkipLine() {
    const os::StdChannel* channel = channel_.Use();
    if (channel == nullptr) return;
    for (;;) {
      std::size_t got = 0;
      const int error = os::ReadUpToLineEnd(*channel, inputBuffer.data(), inputBuffer.size(), got);
      RecordFailure(error);
      // CR is an ordinary character here: only LF ends the line.
      if (error != 0 || got == 0 || inputBuffer[got - 1] == '\n') return;
    }
  }

  void Close() {
    if (channel_.Opened()) os::Close(channel_.Handle());
  }

 private:
  Channel channel_{os::OpenStdInput};
};

// Set up when the program is loaded, with no code run at start-up.
constinit OutputChannel output;
constinit InputChannel input;

}  // namespace

void Write(std::string_view text) { output.Append(text); }

void Write(std::int16_t value) {
  DecimalDigits digits;
  output.Append(Decimal(value, digits));
}

void WriteLine() { output.EndLine(); }

void ReadLine() { input.SkipLine(); }

int TakePendingError() {
  const int error = pendingError;
  pendingError = 0;
  return error;
}

void FlushOutput() { output.Flush(); }

int CloseChannels() {
  input.Close();
  return output.Close();
}

}  // namespace rtl

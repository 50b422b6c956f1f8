// Kestrune.exe as a Windows parent starts it, its standard output and error a
// file and its standard input one this process makes:
//   windows_parent PROGRAM.exe pipes    an anonymous pipe (byte mode) or a
//                                       named pipe in message mode
//   windows_parent PROGRAM.exe console  a console of its own (it needs a
//                                       display under Wine), with line input
//                                       on and off, two lines typed ahead
// For each case it checks the 40 bytes written, status 0 and exactly what is
// left for the next reader. Prints one line a case; exits 1 when any failed.
#include <windows.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

namespace {

const std::string kLines = "a: 45, b^: 45\r\na: 90, b^: 90\r\nb^: 1234\r\n";
constexpr DWORD kPipeBuffer = 4096;
constexpr DWORD kTimeoutMs = 60000;

struct Case {
  const char* name;
  bool messages;                    // a named pipe in message mode, or an anonymous pipe
  std::vector<std::string> pieces;  // written in turn: the messages, or the pieces of the stream
  DWORD pauseMs;                    // between the pieces of a stream
  std::vector<std::string> left;    // what the next reader gets, read by read
};

struct ConsoleCase {
  const char* name;
  bool lineInput;
  std::string typed;
  std::string left;
};

// The bytes as a test failure shows them: control bytes escaped, long runs cut.
std::string Shown(const std::string& bytes) {
  std::string shown = "\"";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i == 160 && bytes.size() > 200) {
      shown += "...(" + std::to_string(bytes.size()) + " bytes)";
      break;
    }
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (byte == '\n') {
      shown += "\\n";
    } else if (byte == '\r') {
      shown += "\\r";
    } else if (byte < 0x20 || byte >= 0x7f || byte == '"' || byte == '\\') {
      std::array<char, 8> hex{};
      std::snprintf(hex.data(), hex.size(), "\\x%02x", byte);
      shown += hex.data();
    } else {
      shown += static_cast<char>(byte);
    }
  }
  return shown + "\"";
}

std::string Shown(const std::vector<std::string>& reads) {
  std::string shown = "[";
  for (const std::string& read : reads) shown += (shown.size() > 1 ? ", " : "") + Shown(read);
  return shown + "]";
}

bool WriteAll(HANDLE handle, const std::string& data) {
  DWORD written = 0;
  return WriteFile(handle, data.data(), static_cast<DWORD>(data.size()), &written, nullptr) != FALSE &&
         written == data.size();
}

// What a reader gets from the pipe now, one entry per read: for a stream,
// all of it up to its end; for messages, each one that waits.
std::vector<std::string> Remaining(HANDLE pipe, bool messages) {
  std::vector<std::string> reads;
  std::string stream;
  std::vector<char> buffer(1 << 17);
  for (;;) {
    DWORD waiting = 0;
    if (messages && (PeekNamedPipe(pipe, nullptr, 0, nullptr, &waiting, nullptr) == FALSE || waiting == 0)) break;
    DWORD count = 0;
    if (ReadFile(pipe, buffer.data(), static_cast<DWORD>(buffer.size()), &count, nullptr) == FALSE) break;
    if (messages) {
      reads.emplace_back(buffer.data(), count);
    } else {
      stream.append(buffer.data(), count);
    }
  }
  if (!stream.empty()) reads.push_back(stream);
  return reads;
}

// An anonymous pipe as a Windows parent makes one; only the read end is inherited.
bool MakeBytePipe(HANDLE& reader, HANDLE& writer) {
  if (CreatePipe(&reader, &writer, nullptr, kPipeBuffer) == FALSE) return false;
  return SetHandleInformation(reader, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT) != FALSE;
}

// A named pipe in message mode, and its client end set to read messages.
bool MakeMessagePipe(HANDLE& reader, HANDLE& writer) {
  const std::string name = "\\\\.\\pipe\\pipe_parent-" + std::to_string(GetCurrentProcessId());
  writer = CreateNamedPipeA(name.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT,
                            1, kPipeBuffer, kPipeBuffer, 0, nullptr);
  if (writer == INVALID_HANDLE_VALUE) return false;
  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  reader = CreateFileA(name.c_str(), GENERIC_READ | FILE_WRITE_ATTRIBUTES, 0, &inherited, OPEN_EXISTING, 0, nullptr);
  if (reader == INVALID_HANDLE_VALUE) return false;
  DWORD mode = PIPE_READMODE_MESSAGE;
  return SetNamedPipeHandleState(reader, &mode, nullptr, nullptr) != FALSE;
}

struct Feed {
  const Case* test;
  HANDLE writer;
};

// Writes a stream's pieces with the pauses between them, then ends it.
DWORD WINAPI FeedStream(void* argument) {
  const auto& feed = *static_cast<Feed*>(argument);
  for (std::size_t i = 0; i < feed.test->pieces.size(); ++i) {
    if (i > 0) Sleep(feed.test->pauseMs);
    if (!WriteAll(feed.writer, feed.test->pieces[i])) break;
  }
  CloseHandle(feed.writer);
  return 0;
}

// Runs the program with the given standard input and a file for its output;
// what went wrong, or an empty text. Sets its status and what it wrote.
std::string RunWithInput(const char* program, HANDLE input, DWORD& status, std::string& written) {
  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  std::array<char, MAX_PATH> folder{};
  std::array<char, MAX_PATH> outputName{};
  GetTempPathA(static_cast<DWORD>(folder.size()), folder.data());
  GetTempFileNameA(folder.data(), "out", 0, outputName.data());
  const HANDLE output = CreateFileA(outputName.data(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    &inherited, CREATE_ALWAYS, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input;
  startup.hStdOutput = output;
  startup.hStdError = output;
  PROCESS_INFORMATION child{};
  std::string commandLine = std::string("\"") + program + "\"";
  std::string failure;
  status = 0;
  if (CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &child) ==
      FALSE) {
    failure = "cannot start " + std::string(program) + ": error " + std::to_string(GetLastError()) + "; ";
  } else {
    if (WaitForSingleObject(child.hProcess, kTimeoutMs) != WAIT_OBJECT_0) {
      TerminateProcess(child.hProcess, 99);
      WaitForSingleObject(child.hProcess, INFINITE);
      failure = "it did not end within a minute; ";
    }
    GetExitCodeProcess(child.hProcess, &status);
    CloseHandle(child.hProcess);
    CloseHandle(child.hThread);
  }
  written.assign(256, '\0');
  DWORD count = 0;
  SetFilePointer(output, 0, nullptr, FILE_BEGIN);
  ReadFile(output, written.data(), static_cast<DWORD>(written.size()), &count, nullptr);
  written.resize(count);
  CloseHandle(output);
  return failure;
}

// Runs one case; an empty text when it passed, otherwise what went wrong.
std::string Run(const char* program, const Case& test) {
  HANDLE reader = INVALID_HANDLE_VALUE;
  HANDLE writer = INVALID_HANDLE_VALUE;
  if (!(test.messages ? MakeMessagePipe(reader, writer) : MakeBytePipe(reader, writer))) {
    return "cannot make the pipe: error " + std::to_string(GetLastError());
  }
  // Messages wait in the pipe before the program starts; a stream is fed as
  // the program reads it, since the pipe holds less than the longest case.
  Feed feed{&test, writer};
  HANDLE feeder = nullptr;
  if (test.messages) {
    for (const std::string& message : test.pieces) WriteAll(writer, message);
  } else {
    feeder = CreateThread(nullptr, 0, FeedStream, &feed, 0, nullptr);
  }

  DWORD status = 0;
  std::string written;
  const std::string failure = RunWithInput(program, reader, status, written);
  // Reading the rest of a stream also lets its feeder finish.
  const std::vector<std::string> left = Remaining(reader, test.messages);
  if (feeder != nullptr) {
    WaitForSingleObject(feeder, INFINITE);
    CloseHandle(feeder);
  } else {
    CloseHandle(writer);
  }
  CloseHandle(reader);

  if (failure.empty() && status == 0 && written == kLines && left == test.left) return "";
  return failure + "status " + std::to_string(status) + " (0 expected), output " + Shown(written) + ", left " +
         Shown(left) + " (" + Shown(test.left) + " expected)";
}

// What waits in the console's input: the characters of the keys pressed.
std::string TypedAhead(HANDLE console) {
  std::string typed;
  DWORD waiting = 0;
  while (GetNumberOfConsoleInputEvents(console, &waiting) != FALSE && waiting > 0) {
    INPUT_RECORD record{};
    DWORD count = 0;
    if (ReadConsoleInputA(console, &record, 1, &count) == FALSE || count == 0) break;
    const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
    if (record.EventType == KEY_EVENT && key.bKeyDown != FALSE) typed += key.uChar.AsciiChar;
  }
  return typed;
}

// Types the case's keys into the console, then runs the program on it.
std::string RunInConsole(const char* program, HANDLE console, const ConsoleCase& test) {
  const DWORD lineInput = ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT;
  DWORD mode = 0;
  GetConsoleMode(console, &mode);
  mode = test.lineInput ? mode | lineInput : mode & ~lineInput;
  if (SetConsoleMode(console, mode) == FALSE) {
    return "cannot set the console's mode: error " + std::to_string(GetLastError());
  }
  FlushConsoleInputBuffer(console);
  std::vector<INPUT_RECORD> keys;
  for (const char typed : test.typed) {
    INPUT_RECORD record{};
    record.EventType = KEY_EVENT;
    KEY_EVENT_RECORD& key = record.Event.KeyEvent;
    key.bKeyDown = TRUE;
    key.wRepeatCount = 1;
    key.wVirtualKeyCode = typed == '\n' ? VK_RETURN : LOBYTE(VkKeyScanA(typed));
    key.uChar.AsciiChar = typed;
    keys.push_back(record);
  }
  DWORD count = 0;
  if (WriteConsoleInputA(console, keys.data(), static_cast<DWORD>(keys.size()), &count) == FALSE ||
      count != keys.size()) {
    return "cannot type into the console: error " + std::to_string(GetLastError());
  }
  DWORD status = 0;
  std::string written;
  const std::string failure = RunWithInput(program, console, status, written);
  const std::string left = TypedAhead(console);
  if (failure.empty() && status == 0 && written == kLines && left == test.left) return "";
  return failure + "status " + std::to_string(status) + " (0 expected), output " + Shown(written) + ", left " +
         Shown(left) + " (" + Shown(test.left) + " expected)";
}

// Prints the case's result; true when it passed.
bool Report(const char* name, const std::string& failure) {
  std::printf("%s %s%s%s\n", failure.empty() ? "ok  " : "FAIL", name, failure.empty() ? "" : ": ", failure.c_str());
  std::fflush(stdout);
  return failure.empty();
}

int RunPipeCases(const char* program) {
  const std::string longLine(100000, 'x');
  const std::vector<Case> cases = {
      {"one line, then more", false, {"hello\nmore\nlines\n"}, 0, {"more\nlines\n"}},
      {"a line in pieces with pauses", false, {"hel", "lo\nne", "xt\n"}, 300, {"next\n"}},
      {"a line longer than the pipe's buffer", false, {longLine + "\nrest\n"}, 0, {"rest\n"}},
      {"a line ended by CR LF", false, {"one\r\ntwo\r\n"}, 0, {"two\r\n"}},
      {"an empty first line, then more", false, {"\nsecond\nthird\n"}, 0, {"second\nthird\n"}},
      {"the writer closes without a line feed", false, {"abc"}, 0, {}},
      {"message mode: two lines in one message, then another message", true, {"x\ny\n", "z\n"}, 0, {"y\n", "z\n"}},
  };
  int failed = 0;
  for (const Case& test : cases) failed += Report(test.name, Run(program, test)) ? 0 : 1;
  return failed;
}

int RunConsoleCases(const char* program) {
  const std::vector<ConsoleCase> cases = {
      {"console with line input on", true, "x\ny\n", "y\n"},
      {"console with line input off", false, "x\ny\n", "y\n"},
  };
  // A console of our own; the program started from here shares it.
  FreeConsole();
  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  const HANDLE console = AllocConsole() == FALSE
                             ? INVALID_HANDLE_VALUE
                             : CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                           &inherited, OPEN_EXISTING, 0, nullptr);
  int failed = 0;
  for (const ConsoleCase& test : cases) {
    const std::string failure = console == INVALID_HANDLE_VALUE ? "no console: error " + std::to_string(GetLastError())
                                                                : RunInConsole(program, console, test);
    failed += Report(test.name, failure) ? 0 : 1;
  }
  return failed;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string what = argc == 3 ? argv[2] : "";
  if (what != "pipes" && what != "console") {
    std::fputs("usage: windows_parent PROGRAM.exe pipes|console\n", stderr);
    return 2;
  }
  const int failed = what == "pipes" ? RunPipeCases(argv[1]) : RunConsoleCases(argv[1]);
  if (failed > 0) std::printf("%d cases failed\n", failed);
  return failed == 0 ? 0 : 1;
}

// Kestrune.exe as a Windows parent starts it, its standard output and error a
// file and its standard input one this process makes:
//   windows_parent PROGRAM.exe pipes    an anonymous pipe (byte mode), a
//                                       named pipe in message mode or set
//                                       not to wait, and one pipe that two
//                                       children read at once
//   windows_parent PROGRAM.exe console  a console of its own (it needs a
//                                       display under Wine), with line input
//                                       on and off, two lines typed ahead
// For each case it checks the 40 bytes written, status 0 (or the report and
// status 1) and exactly what is left for the next reader. Prints one line a
// case; exits 1 when any failed.
#include <windows.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

const std::string kLines = "a: 45, b^: 45\r\na: 90, b^: 90\r\nb^: 1234\r\n";
constexpr DWORD kPipeBuffer = 4096;
constexpr DWORD kTimeoutMs = 60000;

enum class PipeKind {
  kStream,    // an anonymous pipe, fed as the program reads it
  kMessages,  // a named pipe in message mode, its messages waiting before the start
  kNoWait,    // a named pipe in byte mode set not to wait (PIPE_NOWAIT), kept open
};

struct Case {
  const char* name;
  PipeKind kind;
  std::vector<std::string> pieces;  // written in turn: the messages, or the pieces of the stream
  DWORD pauseMs;                    // between the pieces of a stream
  std::vector<std::string> left;    // what the next reader gets, read by read
  std::string failure = {};         // the text a report of a failed read ends with; empty: none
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

// A named pipe, its client end the reader: in message mode, or in byte mode
// set not to wait.
bool MakeNamedPipe(HANDLE& reader, HANDLE& writer, bool messages) {
  const std::string name = "\\\\.\\pipe\\pipe_parent-" + std::to_string(GetCurrentProcessId());
  const DWORD type = messages ? PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE : PIPE_TYPE_BYTE | PIPE_READMODE_BYTE;
  writer =
      CreateNamedPipeA(name.c_str(), PIPE_ACCESS_OUTBOUND, type | PIPE_WAIT, 1, kPipeBuffer, kPipeBuffer, 0, nullptr);
  if (writer == INVALID_HANDLE_VALUE) return false;
  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  reader = CreateFileA(name.c_str(), GENERIC_READ | FILE_WRITE_ATTRIBUTES, 0, &inherited, OPEN_EXISTING, 0, nullptr);
  if (reader == INVALID_HANDLE_VALUE) return false;
  DWORD mode = messages ? PIPE_READMODE_MESSAGE : PIPE_READMODE_BYTE | PIPE_NOWAIT;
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

// A started child: its process, and the file its output goes to.
struct Child {
  PROCESS_INFORMATION process{};
  HANDLE output = INVALID_HANDLE_VALUE;
  std::string failure;  // why it could not be started
};

// Starts the program with the given standard input and a file for its output.
Child StartChild(const char* program, HANDLE input, DWORD flags) {
  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  std::array<char, MAX_PATH> folder{};
  std::array<char, MAX_PATH> outputName{};
  GetTempPathA(static_cast<DWORD>(folder.size()), folder.data());
  GetTempFileNameA(folder.data(), "out", 0, outputName.data());
  Child child;
  child.output = CreateFileA(outputName.data(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             &inherited, CREATE_ALWAYS, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input;
  startup.hStdOutput = child.output;
  startup.hStdError = child.output;
  std::string commandLine = std::string("\"") + program + "\"";
  if (CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, TRUE, flags, nullptr, nullptr, &startup,
                     &child.process) == FALSE) {
    child.process = {};
    child.failure = "cannot start " + std::string(program) + ": error " + std::to_string(GetLastError()) + "; ";
  }
  return child;
}

// Waits for the child to end (ends it after a minute); what went wrong, or an
// empty text. Sets its status and what it wrote.
std::string FinishChild(Child& child, DWORD& status, std::string& written) {
  std::string failure = child.failure;
  status = 0;
  if (child.process.hProcess != nullptr) {
    if (WaitForSingleObject(child.process.hProcess, kTimeoutMs) != WAIT_OBJECT_0) {
      TerminateProcess(child.process.hProcess, 99);
      WaitForSingleObject(child.process.hProcess, INFINITE);
      failure += "it did not end within a minute; ";
    }
    GetExitCodeProcess(child.process.hProcess, &status);
    CloseHandle(child.process.hProcess);
    CloseHandle(child.process.hThread);
  }
  written.assign(256, '\0');
  DWORD count = 0;
  SetFilePointer(child.output, 0, nullptr, FILE_BEGIN);
  ReadFile(child.output, written.data(), static_cast<DWORD>(written.size()), &count, nullptr);
  written.resize(count);
  CloseHandle(child.output);
  return failure;
}

// Runs the program with the given standard input and a file for its output;
// what went wrong, or an empty text. Sets its status and what it wrote.
std::string RunWithInput(const char* program, HANDLE input, DWORD& status, std::string& written) {
  Child child = StartChild(program, input, 0);
  return FinishChild(child, status, written);
}

// Whether a run wrote the lines and ended with status 0, or, where the case
// expects a failed read, the lines, then the report ending with its text, and
// status 1.
bool RanAsExpected(DWORD status, const std::string& written, const std::string& failure) {
  if (failure.empty()) return status == 0 && written == kLines;
  const std::string start = kLines + "Exception EInOutError in module ";
  const std::string end = ".\n" + failure + ".\r\n";
  return status == 1 && written.size() >= start.size() + end.size() && written.compare(0, start.size(), start) == 0 &&
         written.compare(written.size() - end.size(), end.size(), end) == 0;
}

// Runs one case; an empty text when it passed, otherwise what went wrong.
std::string Run(const char* program, const Case& test) {
  HANDLE reader = INVALID_HANDLE_VALUE;
  HANDLE writer = INVALID_HANDLE_VALUE;
  const bool messages = test.kind == PipeKind::kMessages;
  if (!(test.kind == PipeKind::kStream ? MakeBytePipe(reader, writer) : MakeNamedPipe(reader, writer, messages))) {
    return "cannot make the pipe: error " + std::to_string(GetLastError());
  }
  // Messages wait in the pipe before the program starts; a stream is fed as
  // the program reads it, since the pipe holds less than the longest case.
  Feed feed{&test, writer};
  HANDLE feeder = nullptr;
  if (test.kind == PipeKind::kStream) {
    feeder = CreateThread(nullptr, 0, FeedStream, &feed, 0, nullptr);
  } else {
    for (const std::string& message : test.pieces) WriteAll(writer, message);
  }

  DWORD status = 0;
  std::string written;
  const std::string failure = RunWithInput(program, reader, status, written);
  // Reading the rest of a stream also lets its feeder finish.
  const std::vector<std::string> left = Remaining(reader, messages);
  if (feeder != nullptr) {
    WaitForSingleObject(feeder, INFINITE);
    CloseHandle(feeder);
  } else {
    CloseHandle(writer);
  }
  CloseHandle(reader);

  if (failure.empty() && RanAsExpected(status, written, test.failure) && left == test.left) return "";
  return failure + "status " + std::to_string(status) + " (" + (test.failure.empty() ? "0" : "1") +
         " expected), output " + Shown(written) + ", left " + Shown(left) + " (" + Shown(test.left) + " expected)";
}

// A breakpoint this process, as the debugger of a child, puts in the child.
// System DLLs are mapped at the same address in every process of a session,
// so a function's address here is its address in the child.
struct Breakpoint {
  std::uintptr_t address;
  std::array<BYTE, 2> start{};  // the code's first bytes, before the breakpoint replaced the first
  bool set = false;
};

Breakpoint BreakpointAt(const char* kernel32Function) {
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): a function's address as a number
  return {reinterpret_cast<std::uintptr_t>(GetProcAddress(GetModuleHandleA("kernel32.dll"), kernel32Function))};
}

// NOLINTNEXTLINE(performance-no-int-to-ptr): an address in the child
void* InChild(std::uintptr_t address) { return reinterpret_cast<void*>(address); }

// Sets it once the child has the same code there as this process; true once set.
bool Set(HANDLE process, Breakpoint& breakpoint) {
  if (breakpoint.set || breakpoint.address == 0) return breakpoint.set;
  std::array<BYTE, 16> theirs{};
  SIZE_T count = 0;
  if (ReadProcessMemory(process, InChild(breakpoint.address), theirs.data(), theirs.size(), &count) == FALSE ||
      count != theirs.size() || std::memcmp(theirs.data(), InChild(breakpoint.address), theirs.size()) != 0) {
    return false;
  }
  const BYTE int3 = 0xCC;
  if (WriteProcessMemory(process, InChild(breakpoint.address), &int3, 1, &count) == FALSE) return false;
  FlushInstructionCache(process, InChild(breakpoint.address), 1);
  breakpoint.start = {theirs[0], theirs[1]};
  breakpoint.set = true;
  return true;
}

// Sets the stopped thread's next instruction.
bool MoveThread(DWORD threadId, std::uintptr_t to) {
  const HANDLE thread = OpenThread(THREAD_GET_CONTEXT | THREAD_SET_CONTEXT, FALSE, threadId);
  if (thread == nullptr) return false;
  CONTEXT context{};
  context.ContextFlags = CONTEXT_CONTROL;
  bool done = GetThreadContext(thread, &context) != FALSE;
#ifdef _WIN64
  context.Rip = to;
#else
  context.Eip = static_cast<DWORD>(to);
#endif
  done = done && SetThreadContext(thread, &context) != FALSE;
  CloseHandle(thread);
  return done;
}

// An x86 system function that starts with the two-byte no-op of a patchable
// function (mov edi, edi) can be resumed after it, the breakpoint left in
// place: under qemu-i386 the child would go on running the code it had
// translated with the breakpoint in it, whatever is written there later.
bool StepsOver(const Breakpoint& breakpoint) {
#ifdef _WIN64
  (void)breakpoint;
  return false;
#else
  return breakpoint.start[0] == 0x8B && breakpoint.start[1] == 0xFF;
#endif
}

// Lets the stopped thread go on past the breakpoint: over the no-op where
// there is one, otherwise with the replaced byte put back.
bool PassOver(HANDLE process, DWORD threadId, Breakpoint& breakpoint) {
  if (StepsOver(breakpoint)) return MoveThread(threadId, breakpoint.address + 2);
  SIZE_T count = 0;
  WriteProcessMemory(process, InChild(breakpoint.address), breakpoint.start.data(), 1, &count);
  FlushInstructionCache(process, InChild(breakpoint.address), 1);
  breakpoint.set = false;
  return MoveThread(threadId, breakpoint.address);
}

enum class Stop { kAtBreakpoint, kEnded, kTimedOut };

// Whether the exception is a hit of the breakpoint: reported at it, or
// (wine32) just after it.
bool Hit(const EXCEPTION_RECORD& exception, const Breakpoint& breakpoint) {
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): an address in the child
  const auto at = reinterpret_cast<std::uintptr_t>(exception.ExceptionAddress);
  return exception.ExceptionCode == EXCEPTION_BREAKPOINT && breakpoint.set &&
         (at == breakpoint.address || at == breakpoint.address + 1);
}

// Runs a debugged child until it reaches the breakpoint `stopAt` (the child
// is then left stopped, at `event`) or until it ends. The breakpoints `passed`
// are passed over. Each is set as soon as the child's code is there, before
// it runs (qemu-i386 would not see it set later). The child's other
// exceptions go to its own handlers.
Stop RunChildUntil(HANDLE process, Breakpoint* stopAt, const std::vector<Breakpoint*>& passed, DEBUG_EVENT& event) {
  for (;;) {
    if (WaitForDebugEvent(&event, kTimeoutMs) == FALSE) return Stop::kTimedOut;
    if (stopAt != nullptr) Set(process, *stopAt);
    for (Breakpoint* breakpoint : passed) Set(process, *breakpoint);
    DWORD handling = DBG_CONTINUE;
    switch (event.dwDebugEventCode) {
      case CREATE_PROCESS_DEBUG_EVENT:
        if (event.u.CreateProcessInfo.hFile != nullptr) CloseHandle(event.u.CreateProcessInfo.hFile);
        break;
      case LOAD_DLL_DEBUG_EVENT:
        if (event.u.LoadDll.hFile != nullptr) CloseHandle(event.u.LoadDll.hFile);
        break;
      case EXIT_PROCESS_DEBUG_EVENT:
        ContinueDebugEvent(event.dwProcessId, event.dwThreadId, DBG_CONTINUE);
        return Stop::kEnded;
      case EXCEPTION_DEBUG_EVENT: {
        const EXCEPTION_RECORD& exception = event.u.Exception.ExceptionRecord;
        if (stopAt != nullptr && Hit(exception, *stopAt)) return Stop::kAtBreakpoint;
        for (Breakpoint* breakpoint : passed) {
          if (Hit(exception, *breakpoint)) PassOver(process, event.dwThreadId, *breakpoint);
        }
        // The loader's own breakpoint for a debugger is passed over; the rest are the child's.
        if (exception.ExceptionCode != EXCEPTION_BREAKPOINT) handling = DBG_EXCEPTION_NOT_HANDLED;
        break;
      }
      default: break;
    }
    ContinueDebugEvent(event.dwProcessId, event.dwThreadId, handling);
  }
}

// One pipe, one line in it and two children reading it. The first is held
// (as its debugger) between its look into the pipe and its read of the rest
// of the line, while the second takes the line; then the writer closes. Both
// must end with the lines and status 0: for the first, what it saw is gone
// and input has ended.
std::string RunTwoReaders(const char* program) {
  HANDLE reader = INVALID_HANDLE_VALUE;
  HANDLE writer = INVALID_HANDLE_VALUE;
  if (!MakeBytePipe(reader, writer) || !WriteAll(writer, "hello\n")) {
    return "cannot make the pipe: error " + std::to_string(GetLastError());
  }
  Breakpoint look = BreakpointAt("PeekNamedPipe");
  Breakpoint read = BreakpointAt("ReadFile");
  Child held = StartChild(program, reader, DEBUG_ONLY_THIS_PROCESS);
  const HANDLE process = held.process.hProcess;
  std::string failure;
  DEBUG_EVENT event{};
  Stop stop = process == nullptr ? Stop::kEnded : RunChildUntil(process, &look, {&read}, event);
  // At the look: let it look, and stop it again at the read that follows.
  if (stop == Stop::kAtBreakpoint) {
    if (!PassOver(process, event.dwThreadId, look) || !Set(process, read)) failure += "cannot move the breakpoint; ";
    ContinueDebugEvent(event.dwProcessId, event.dwThreadId, DBG_CONTINUE);
    stop = RunChildUntil(process, &read, {&look}, event);
  }
  DWORD otherStatus = 0;
  std::string otherWritten;
  if (stop == Stop::kAtBreakpoint) {
    if (!PassOver(process, event.dwThreadId, read)) failure += "cannot let it past the breakpoint; ";
    failure += RunWithInput(program, reader, otherStatus, otherWritten);
    if (otherStatus != 0 || otherWritten != kLines) {
      failure += "the other reader: status " + std::to_string(otherStatus) + ", output " + Shown(otherWritten) + "; ";
    }
    CloseHandle(writer);
    writer = INVALID_HANDLE_VALUE;
    ContinueDebugEvent(event.dwProcessId, event.dwThreadId, DBG_CONTINUE);
    stop = RunChildUntil(process, nullptr, {&look, &read}, event);
  } else {
    failure += "the first reader was never held between its look and its read; ";
  }
  if (stop == Stop::kTimedOut) failure += "the first reader did not end within a minute; ";
  if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
  DWORD status = 0;
  std::string written;
  failure += FinishChild(held, status, written);
  const std::vector<std::string> left = Remaining(reader, false);
  CloseHandle(reader);
  if (failure.empty() && status == 0 && written == kLines && left.empty()) return "";
  return failure + "the first reader: status " + std::to_string(status) + " (0 expected), output " + Shown(written) +
         ", left " + Shown(left) + " ([] expected)";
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
      {"one line, then more", PipeKind::kStream, {"hello\nmore\nlines\n"}, 0, {"more\nlines\n"}},
      {"a line in pieces with pauses", PipeKind::kStream, {"hel", "lo\nne", "xt\n"}, 300, {"next\n"}},
      {"a line longer than the pipe's buffer", PipeKind::kStream, {longLine + "\nrest\n"}, 0, {"rest\n"}},
      {"a line ended by CR LF", PipeKind::kStream, {"one\r\ntwo\r\n"}, 0, {"two\r\n"}},
      {"an empty first line, then more", PipeKind::kStream, {"\nsecond\nthird\n"}, 0, {"second\nthird\n"}},
      {"the writer closes without a line feed", PipeKind::kStream, {"abc"}, 0, {}},
      {"message mode: two lines in one message, then another message",
       PipeKind::kMessages,
       {"x\ny\n", "z\n"},
       0,
       {"y\n", "z\n"}},
      {"set not to wait, nothing in it yet", PipeKind::kNoWait, {}, 0, {}, "Channel would block"},
  };
  int failed = 0;
  for (const Case& test : cases) failed += Report(test.name, Run(program, test)) ? 0 : 1;
  failed += Report("two readers: the line taken by the other between the look and the read, then the writer closes",
                   RunTwoReaders(program))
                ? 0
                : 1;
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

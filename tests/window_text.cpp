// Prints what a user sees in a window, as text, for the tests under a virtual
// display:
//   window_text console NAME.exe  the rows of the console of the running
//                                 process NAME.exe, trailing blanks and blank
//                                 rows at the end left out
//   window_text box TITLE         the texts of the controls of the top-level
//                                 window titled TITLE, one a line
// Prints nothing and exits 1 when there is no such process or window, so the
// caller asks again until it appears.
#include <windows.h>
// Needs the types of <windows.h>.
#include <tlhelp32.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The id of a running process whose file is `name`, or 0.
DWORD FindProcess(const char* name) {
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return 0;
  PROCESSENTRY32 entry{};
  entry.dwSize = sizeof entry;
  DWORD found = 0;
  for (BOOL more = Process32First(snapshot, &entry); more != FALSE && found == 0;
       more = Process32Next(snapshot, &entry)) {
    if (_stricmp(entry.szExeFile, name) == 0) found = entry.th32ProcessID;
  }
  CloseHandle(snapshot);
  return found;
}

// The console's rows, read from its screen buffer after attaching to it.
bool ReadConsoleRows(DWORD process, std::string& text) {
  FreeConsole();
  if (AttachConsole(process) == FALSE) return false;
  const HANDLE screen = CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
  CONSOLE_SCREEN_BUFFER_INFO info{};
  const bool readable = screen != INVALID_HANDLE_VALUE && GetConsoleScreenBufferInfo(screen, &info) != FALSE;
  std::string rows;
  for (SHORT y = 0; readable && y < info.dwSize.Y; ++y) {
    std::string row(static_cast<std::size_t>(info.dwSize.X), ' ');
    DWORD read = 0;
    ReadConsoleOutputCharacterA(screen, row.data(), static_cast<DWORD>(row.size()), COORD{0, y}, &read);
    row.resize(read);
    row.erase(row.find_last_not_of(' ') + 1);
    rows += row + '\n';
  }
  if (screen != INVALID_HANDLE_VALUE) CloseHandle(screen);
  FreeConsole();
  text = rows.substr(0, rows.find_last_not_of('\n') + 1);
  if (!text.empty()) text += '\n';
  return readable;
}

BOOL CALLBACK AppendControlText(HWND control, LPARAM text) {
  char buffer[1024];
  if (GetWindowTextA(control, buffer, sizeof buffer) > 0) {
    // NOLINTNEXTLINE(performance-no-int-to-ptr): the string comes back as the callback's LPARAM
    *reinterpret_cast<std::string*>(text) += std::string(buffer) + '\n';
  }
  return TRUE;
}

bool ReadWindowControls(const char* title, std::string& text) {
  const HWND window = FindWindowA(nullptr, title);
  if (window == nullptr) return false;
  EnumChildWindows(window, AppendControlText, reinterpret_cast<LPARAM>(&text));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // Standard output is taken before any console is attached or freed.
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  std::string text;
  bool found = false;
  if (argc == 3 && std::strcmp(argv[1], "console") == 0) {
    const DWORD process = FindProcess(argv[2]);
    found = process != 0 && ReadConsoleRows(process, text);
  } else if (argc == 3 && std::strcmp(argv[1], "box") == 0) {
    found = ReadWindowControls(argv[2], text);
  } else {
    std::fputs("usage: window_text console NAME.exe | box TITLE\n", stderr);
    return 2;
  }
  DWORD written = 0;
  WriteFile(output, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  return found ? 0 : 1;
}

// Running msxdump-info.exe beside msxdump.exe on Windows: the program's own folder comes
// from GetModuleFileNameW, and the arguments are quoted as the C runtime reads them.
#include <string>

#include "app/identify_image.h"
#include "platform/api.h"

namespace {

// The first call measures and the second converts. The length is passed explicitly, so no
// terminator is counted, and empty text gives an empty string without a second call.
std::wstring wide(const std::string& text) {
  const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(size > 0 ? size : 0), L'\0');
  if (size > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
  return out;
}

// One argument as CommandLineToArgvW and the C runtime read it back: in double quotes,
// with the backslashes before a quote (and before the closing quote) doubled.
std::wstring quoted(const std::wstring& argument) {
  std::wstring text = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are held back until the next character shows what they mean. Before a quote they
    // are doubled and one more escapes the quote, so one backslash and a quote become three
    // backslashes and a quote; before any other character they are written as they came.
    text.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    text += c;
  }
  // Backslashes at the end stand before the closing quote, so they are doubled; otherwise the last
  // one would escape that quote and the argument would run on into the next.
  text.append(backslashes * 2, L'\\');
  return text + L"\"";
}

std::wstring own_folder() {
  std::wstring path(32768, L'\0');
  const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  // A path that does not fit is cut and the buffer size returned, so a length equal to the size
  // counts as failure too.
  if (length == 0 || length >= path.size()) return {};
  path.resize(length);
  const auto slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

}  // namespace

bool run_program_beside(const char* name, const std::vector<std::string>& arguments, std::string& output,
                        int& status, std::string& problem) {
  const std::wstring folder = own_folder();
  if (folder.empty()) {
    problem = "the folder of msxdump is not known";
    return false;
  }
  const std::wstring program = folder + wide(name) + L".exe";
  if (GetFileAttributesW(program.c_str()) == INVALID_FILE_ATTRIBUTES) {
    problem = std::string(name) + ".exe is not beside msxdump.exe";
    return false;
  }
  std::wstring command_line = quoted(program);
  for (const std::string& argument : arguments) command_line += L" " + quoted(wide(argument));

  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  if (!CreatePipe(&read_end, &write_end, &inherit, 0)) {
    problem = "no pipe could be made";
    return false;
  }
  // The security attributes make both pipe ends inheritable; the read end is taken back, because
  // the child needs only the write end.
  SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
  HANDLE no_input = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0,
                                nullptr);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  // The three handles below are used only with this flag, and the child can use them only because
  // CreateProcessW is told to inherit handles.
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = no_input;
  startup.hStdOutput = write_end;
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION process{};
  // CreateProcessW may write into the command line, so it gets the string's own writable buffer.
  // The program is also passed by its full path, so no search for it takes place.
  const BOOL started = CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                      nullptr, &startup, &process);
  // Our copy of the write end must go before the reading starts: while it is open, ReadFile would
  // keep waiting after the child has ended.
  CloseHandle(write_end);
  if (no_input != INVALID_HANDLE_VALUE) CloseHandle(no_input);
  if (!started) {
    CloseHandle(read_end);
    problem = std::string(name) + ".exe could not be started (error " + std::to_string(GetLastError()) + ")";
    return false;
  }
  char buffer[65536];
  DWORD got = 0;
  while (ReadFile(read_end, buffer, sizeof buffer, &got, nullptr) && got > 0) output.append(buffer, got);
  CloseHandle(read_end);
  // Waiting comes after the pipe is drained, since a child blocked on a full pipe would never end.
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  // A crash code above the range of int turns negative, 0xC0000005 into -1073741819, and so still
  // differs from 0.
  status = static_cast<int>(code);
  return true;
}

// Start and end of a console program over the platform's console calls.
#include "host/program_session.h"

#include <cstdio>

#include "platform/api.h"

void turn_off_error_dialogs() { SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX); }

bool console_is_own() {
  DWORD processes[2] = {};
  return GetConsoleProcessList(processes, 2) == 1;
}

void wait_for_one_key(const char* notice) {
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  if (input == nullptr || input == INVALID_HANDLE_VALUE || !GetConsoleMode(input, &mode)) return;
  // Without line input a read ends at the first key; echo must go with it. Without
  // processed input Ctrl+C is a key like any other: it ends the wait, the run ends
  // with the status it has already reported, and the console's mode is put back.
  if (!SetConsoleMode(input, mode & ~(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT))) return;
  FlushConsoleInputBuffer(input);
  if (notice != nullptr) {
    std::fputs(notice, stderr);
    std::fflush(stderr);
  }
  // One key press may be several characters (an arrow key's escape sequence, a letter
  // of another script): one read takes what has come, and whatever of the same press
  // follows a moment later is thrown away, so that nothing is left for the shell.
  char keys[64] = {};
  DWORD got = 0;
  ReadConsoleA(input, keys, sizeof keys, &got, nullptr);
  constexpr DWORD kRestOfThePress = 50;  // milliseconds
  Sleep(kRestOfThePress);
  FlushConsoleInputBuffer(input);
  SetConsoleMode(input, mode);
}

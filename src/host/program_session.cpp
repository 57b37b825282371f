// Start and end of a console program over the platform's console calls.
#include "host/program_session.h"

#include "platform/api.h"

void turn_off_error_dialogs() { SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX); }

bool console_is_own() {
  DWORD processes[2] = {};
  return GetConsoleProcessList(processes, 2) == 1;
}

void wait_for_one_key() {
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  if (input == nullptr || input == INVALID_HANDLE_VALUE || !GetConsoleMode(input, &mode)) return;
  // Without line input a read ends at the first key; echo must go with it.
  if (!SetConsoleMode(input, mode & ~(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT))) return;
  FlushConsoleInputBuffer(input);
  char key = 0;
  DWORD got = 0;
  ReadConsoleA(input, &key, 1, &got, nullptr);
  SetConsoleMode(input, mode);
}

// How the dump run talks to the person at the console: its messages and its key wait.
#pragma once

#include <string>

#include "host/shown_text.h"  // names and paths are shown through shown_text

// Prints a message to standard output and flushes it at once: the progress text carries
// no line feed and must still show, and the order of our text and anything else on the
// console is kept.
// Names and paths in the text are UTF-8 (see console_io.cpp for how they are shown).
void say(const char* format, ...);

// The same, on standard error.
void complain(const char* format, ...);

// The wait before the run ends: one key at the console (any key, no Enter needed). None
// with --no-wait (no_wait), and none when standard input is no console a person could
// answer at: a pipe, a file, a closed input, or a terminal the run is in the background
// of. Starting the program by a double-click gives it a console, so that run waits.
// The line before it, "press any key to exit.", stays as it always was (a run with no
// argument prints what it always printed); the wait was made to match its words.
// notice: the line that tells the person at the terminal of the wait, on standard
// error, written only when the wait is sure to happen (see wait_for_one_key).
void wait_for_key(bool no_wait, const char* notice = nullptr);

// Whether standard output is a terminal or console, where a person sees the prompt.
bool output_is_console();

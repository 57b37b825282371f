// How both programs begin and end at a console: no system error dialogs, and a wait for
// one key that a person at the console can give, and nobody else is made to.
#pragma once

// Turns off the system's dialogs for critical errors and files it cannot find: an empty
// card-reader slot must fail a call, not stop the run until someone answers a dialog.
// Called first thing by each program.
void turn_off_error_dialogs();

// True when this program is alone on its console: the console was opened for it, as
// when it is started by a double-click or by dropping a file on it, and closes with it.
bool console_is_own();

// Waits for one key at the console on standard input, without Enter and without echo,
// and puts the console's input mode back afterwards. Keys typed before the wait do not
// end it. The whole key press is taken (an escape sequence, a multi-byte character),
// and Ctrl+C counts as a key. Returns at once, having waited for nothing, when standard input is no console
// (a pipe, a file, closed) or is a terminal this process may not read (it runs in the
// background there).
// notice, when given, goes to standard error once the wait is sure to happen, and only
// then: a person at the terminal is told why the program stands still, and no prompt
// ever lands in a redirected standard output or in a run that does not wait.
void wait_for_one_key(const char* notice = nullptr);

// How the dump run talks to the person at the console: its messages and its key wait.
#pragma once

// Prints a message to standard output and flushes it at once: the progress text carries
// no line feed and must still show, and the order of our text and anything else on the
// console is kept.
void say(const char* format, ...);

// Waits for one character on standard input; at the end of input it returns at once.
void wait_for_key();

// Exit status of msxdump: 0 a complete dump was saved; 1 no device was found, or the
// device is in use by another dump (which this run then leaves alone: it sends and
// writes nothing); 2 the dump is incomplete (a bank could not be selected or read whole)
// or the image could not be saved, or the command line was refused.
#pragma once

inline constexpr int kExitComplete = 0;
inline constexpr int kExitNoDevice = 1;
inline constexpr int kExitFailed = 2;

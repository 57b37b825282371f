// The system's reason for a failed save, in plain words for the line below the save line.
#pragma once

#include <string>

#include "platform/api.h"

// A short phrase without a capital or a full stop, such as "the disk is full". Our own
// table rather than the system's message: the same words on every build and in every
// language setting, and testable. Codes outside the table are given by number.
std::string plain_reason(DWORD error);

// Checks that every database reader's result must pass, whatever the input: the
// properties that identification relies on when it looks entries up by hash.
#pragma once

#include <string>

#include "info/databases/database.h"

// The result holds only usable entries, in the order find_roms searches.
void check_database(const msxdump::info::SoftwareDatabase& database);

// Fails unless two reads of one input gave the same result, field by field.
void check_same_database(const msxdump::info::SoftwareDatabase& a, const msxdump::info::SoftwareDatabase& b);

// The reader's error is one line: it is printed after the file's name.
void check_error_line(const std::string& error);

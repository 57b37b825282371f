// The platform part of the processor count's test: hold this process (on POSIX, the
// calling thread, whose mask the count reads) to one of its CPUs, and give them back.
#pragma once

namespace msxdump::test {

bool hold_to_one_processor();
void release_processors();

}  // namespace msxdump::test

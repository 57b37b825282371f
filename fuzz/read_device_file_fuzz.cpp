// read_device_file over a file of any size and content, at any offset and length.
// Input: offset (4 bytes), length (2 bytes), then the file's content.
// Every read must return the file's bytes at offset, as many as the file holds up to
// length: below 1 KiB through the read window, from 1 KiB on straight into the caller's
// memory (whole sectors into a page-aligned block) or through an aligned bounce buffer
// (any other length). The destination is a heap block of exactly length bytes, so any
// write past it is an ASan report.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "device/transport.h"
#include "fuzz_input.h"

namespace {

const std::string& file_path() {
  static const std::string path = [] {
    // tmpfs when there is one: the file is rewritten for every input.
    const char* folder = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    return std::string(folder) + "/msxdump-read-fuzz-" + std::to_string(getpid()) + ".bin";
  }();
  return path;
}

void write_file(const std::uint8_t* data, std::size_t size) {
  const int fd = open(file_path().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) fuzz_fail("cannot create the test file");
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = write(fd, data + done, size - done);
    if (n <= 0) fuzz_fail("cannot write the test file");
    done += static_cast<std::size_t>(n);
  }
  close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput in(data, size);
  const std::uint32_t offset = in.u32();
  std::uint32_t length = in.u16() % 8192;
  std::size_t file_size = 0;
  const std::uint8_t* content = in.rest(file_size);
  write_file(content, file_size);

  // Whole sectors from 1 KiB on get page-aligned memory, the form that is read straight.
  const bool direct = length >= 1024 && length % 512 == 0;
  void* block = nullptr;
  if (direct) {
    if (posix_memalign(&block, 4096, length) != 0) fuzz_fail("posix_memalign");
  } else {
    block = std::malloc(length == 0 ? 1 : length);
  }
  auto* dest = static_cast<std::uint8_t*>(block);
  std::memset(dest, 0xEE, length);

  const std::uint32_t got = read_device_file(file_path().c_str(), dest, length, offset);
  const std::uint64_t from = offset;
  const std::uint64_t held = from < file_size ? file_size - from : 0;
  const std::uint64_t want = held < length ? held : length;
  if (got > length) fuzz_fail("more bytes returned than asked for");
  if (got != want) fuzz_fail("returned count differs from what the file holds there");
  if (got != 0 && std::memcmp(dest, content + from, got) != 0) {
    fuzz_fail("returned bytes differ from the file's bytes at the offset");
  }
  std::free(block);
  // Removed after every input: libFuzzer may end the process without running destructors.
  unlink(file_path().c_str());
  return 0;
}

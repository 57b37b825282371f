// Reads a fuzz input as a stream of small values; past its end every value is zero, so
// each input decodes to some finite sequence of operations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

class FuzzInput {
 public:
  FuzzInput(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  bool empty() const { return pos_ >= size_; }
  std::size_t remaining() const { return size_ - pos_; }

  std::uint8_t u8() { return pos_ < size_ ? data_[pos_++] : 0; }
  std::uint16_t u16() { return static_cast<std::uint16_t>(u8() | u8() << 8); }
  std::uint32_t u32() { return static_cast<std::uint32_t>(u16()) | static_cast<std::uint32_t>(u16()) << 16; }

  // Copies up to count bytes into out and zero-fills the rest.
  void bytes(std::uint8_t* out, std::size_t count) {
    if (count == 0) return;
    const std::size_t take = count < remaining() ? count : remaining();
    if (take != 0) std::memcpy(out, data_ + pos_, take);
    std::memset(out + take, 0, count - take);
    pos_ += take;
  }

  // Everything not yet read.
  const std::uint8_t* rest(std::size_t& count) {
    count = remaining();
    const std::uint8_t* at = data_ + pos_;
    pos_ = size_;
    return at;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

// Stops the run with a message; libFuzzer saves the input that got here.
[[noreturn]] void fuzz_fail(const char* what);

// Texts shared by count: one block of the count, the length and the bytes, freed with
// the last text that holds it. Counted atomically, as the entries are read by every core.
#include "info/databases/text.h"

#include <atomic>
#include <cstring>
#include <new>

namespace msxdump::info {

struct Text::Block {
  std::atomic<std::uint32_t> holders;
  std::uint32_t size;
  char* bytes() { return reinterpret_cast<char*>(this + 1); }
};

Text::Text(std::string_view text) {
  if (text.empty()) return;
  // Entries hold what their databases give, which is far below 4 GiB.
  void* memory = ::operator new(sizeof(Block) + text.size() + 1);
  block_ = new (memory) Block{{1}, static_cast<std::uint32_t>(text.size())};
  std::memcpy(block_->bytes(), text.data(), text.size());
  block_->bytes()[text.size()] = '\0';
}

Text::Text(const Text& other) noexcept : block_(other.block_) {
  if (block_ != nullptr) block_->holders.fetch_add(1, std::memory_order_relaxed);
}

Text& Text::operator=(const Text& other) noexcept {
  Text copy(other);
  std::swap(block_, copy.block_);
  return *this;
}

Text& Text::operator=(Text&& other) noexcept {
  std::swap(block_, other.block_);
  return *this;
}

Text::~Text() {
  if (block_ != nullptr && block_->holders.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    block_->~Block();
    ::operator delete(block_);
  }
}

std::string_view Text::view() const {
  return block_ == nullptr ? std::string_view() : std::string_view(block_->bytes(), block_->size);
}

const char* Text::c_str() const { return block_ == nullptr ? "" : block_->bytes(); }

}  // namespace msxdump::info

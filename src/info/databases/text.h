// The texts of database entries (titles, companies, mappers...): immutable, eight bytes
// where a std::string takes thirty-two, nothing at all when empty, and shared, not
// copied, between the entries that take one from another (a software's title in each of
// its dumps). A database of a million entries thus costs memory in proportion to what
// it holds. It reads as a std::string_view and converts to a std::string.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

namespace msxdump::info {

class Text {
 public:
  Text() = default;
  Text(std::string_view text);  // implicit, as a std::string is made from its text
  Text(const std::string& text) : Text(std::string_view(text)) {}
  Text(const char* text) : Text(std::string_view(text)) {}
  Text(const Text& other) noexcept;
  Text(Text&& other) noexcept : block_(other.block_) { other.block_ = nullptr; }
  Text& operator=(const Text& other) noexcept;
  Text& operator=(Text&& other) noexcept;
  ~Text();

  std::string_view view() const;
  operator std::string_view() const { return view(); }
  operator std::string() const { return std::string(view()); }
  std::string str() const { return std::string(view()); }
  const char* c_str() const;  // zero-terminated
  bool empty() const { return block_ == nullptr; }
  std::size_t size() const { return view().size(); }
  std::string_view substr(std::size_t from, std::size_t count = std::string_view::npos) const {
    return view().substr(from, count);
  }
  std::size_t find(std::string_view text, std::size_t from = 0) const { return view().find(text, from); }

  // One for each kind of text compared, so that none is reached through two conversions.
  friend bool operator==(const Text& a, const Text& b) { return a.view() == b.view(); }
  friend bool operator==(const Text& a, std::string_view b) { return a.view() == b; }
  friend bool operator==(const Text& a, const std::string& b) { return a.view() == b; }
  friend bool operator==(const Text& a, const char* b) { return a.view() == b; }
  friend std::string operator+(std::string a, const Text& b) { return a.append(b.view()); }
  friend std::string operator+(const Text& a, std::string_view b) { return std::string(a.view()).append(b); }
  friend std::string operator+(const Text& a, const char* b) { return std::string(a.view()).append(b); }
  friend std::string operator+(const Text& a, const std::string& b) { return std::string(a.view()).append(b); }
  friend std::string operator+(const char* a, const Text& b) { return std::string(a).append(b.view()); }
  friend std::string operator+(const Text& a, const Text& b) { return std::string(a.view()).append(b.view()); }
  friend std::ostream& operator<<(std::ostream& out, const Text& text) { return out << text.view(); }

 private:
  struct Block;
  Block* block_ = nullptr;  // null for the empty text
};

}  // namespace msxdump::info

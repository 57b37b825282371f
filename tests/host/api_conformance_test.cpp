// The Win32 file calls and formatter against one table of Windows' answers. The same
// table runs on every build: natively against the POSIX layer, and on the Windows
// builds under Wine, whose kernel32 and user32 stand in for Windows here. Each case
// records what a caller sees: the return value, the last error, and the folder's
// files with their contents once every handle is closed.
//
// Left out, because Wine is known to answer otherwise than Windows:
// - A truncating open (CREATE_ALWAYS, TRUNCATE_EXISTING) without write access while
//   another handle does not share writing: Windows checks it as a writer and refuses
//   it with ERROR_SHARING_VIOLATION; Wine truncates the file.
// - A read-only file opened for writing or truncated, or replaced by a move: Windows
//   refuses with ERROR_ACCESS_DENIED; Wine run by root lets the open pass, and Wine
//   replaces the file. (A delete of a read-only file is in the table: Wine refuses it.)
// - MOVEFILE_REPLACE_EXISTING with a folder on either side: Windows refuses it; Wine
//   replaces the target.
// - The h size on integer conversions: Wine ignores it.
// The POSIX layer answers as Windows in each of these: tests/platform shows the file
// cases, and the formatter's own test (wvsprintf_test.cpp) the 16-bit cut.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "format_call.h"
#include "platform/api.h"
#include "test_drive.h"
#include "umask.h"

namespace {

namespace fs = std::filesystem;

constexpr DWORD kUntouched = 0xE0E0E0E0u;  // the last error set before each call
constexpr DWORD kAny = 0xFFFFFFFFu;        // an expected error that is not compared

struct Answer {
  long long value;  // BOOL, position, size; bytes moved by ReadFile/WriteFile, -1 when FALSE
  DWORD error;      // the last error after the call
};

// The case's folder and the handles a case leaves open until its end.
class Place {
 public:
  explicit Place(fs::path folder) : folder_(std::move(folder)) {}
  ~Place() { close_all(); }
  Place(const Place&) = delete;
  Place& operator=(const Place&) = delete;

  std::string path(const char* name) const { return (folder_ / name).string(); }

  // An open that the case keeps: its handle is closed at the case's end.
  HANDLE open(const char* name, DWORD access, DWORD share, DWORD disposition = OPEN_EXISTING) {
    HANDLE handle = CreateFileA(path(name).c_str(), access, share, nullptr, disposition, 0, nullptr);
    if (handle != INVALID_HANDLE_VALUE) handles_.push_back(handle);
    return handle;
  }

  // The open under test: its value is 1 for a handle, 0 for INVALID_HANDLE_VALUE.
  Answer try_open(const char* name, DWORD access, DWORD share, DWORD disposition) {
    SetLastError(kUntouched);
    HANDLE handle = open(name, access, share, disposition);
    return {handle != INVALID_HANDLE_VALUE ? 1 : 0, GetLastError()};
  }

  void close_all() {
    for (HANDLE handle : handles_) CloseHandle(handle);
    handles_.clear();
  }

 private:
  fs::path folder_;
  std::vector<HANDLE> handles_;
};

template <typename Call>
Answer answer(Call call) {
  SetLastError(kUntouched);
  const long long value = call();
  return {value, GetLastError()};
}

Answer read_from(HANDLE file, DWORD count) {
  char buffer[64] = {};
  DWORD done = 0;
  return answer([&] { return ReadFile(file, buffer, count, &done, nullptr) ? done : -1LL; });
}

Answer write_to(HANDLE file, const char* text) {
  DWORD done = 0;
  const auto length = static_cast<DWORD>(std::char_traits<char>::length(text));
  return answer([&] { return WriteFile(file, text, length, &done, nullptr) ? done : -1LL; });
}

Answer seek(HANDLE file, LONG distance, DWORD method) {
  return answer([&] { return SetFilePointer(file, distance, nullptr, method); });
}

Answer move_file(Place& at, const char* from, const char* to, DWORD flags) {
  return answer([&] { return MoveFileExA(at.path(from).c_str(), at.path(to).c_str(), flags); });
}

Answer delete_file(Place& at, const char* name) {
  return answer([&] { return DeleteFileA(at.path(name).c_str()); });
}

// The folder the cases start from: f holds ten digits, g three letters, d one file.
void make_fixture(const fs::path& folder) {
  fs::create_directories(folder / "d");
  std::ofstream(folder / "f", std::ios::binary) << "0123456789";
  std::ofstream(folder / "g", std::ios::binary) << "abc";
  std::ofstream(folder / "d" / "x", std::ios::binary) << "x";
}

std::string contents(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::replace(text.begin(), text.end(), '\0', '.');
  return text;
}

bool is_read_only(const fs::path& file) {
  return (fs::status(file).permissions() & fs::perms::owner_write) == fs::perms::none;
}

// The folder's files, sorted: "name=contents", "(ro)" for a read-only one, folders
// as "name/" followed by their files.
std::string describe(const fs::path& folder, const std::string& prefix = "") {
  std::vector<fs::path> entries;
  for (const auto& entry : fs::directory_iterator(folder)) entries.push_back(entry.path());
  std::sort(entries.begin(), entries.end());
  std::string text;
  for (const fs::path& entry : entries) {
    const std::string name = prefix + entry.filename().string();
    if (!text.empty()) text += ' ';
    if (fs::is_directory(entry)) {
      const std::string inside = describe(entry, name + "/");
      text += name + "/" + (inside.empty() ? "" : " " + inside);
    } else {
      text += name + (is_read_only(entry) ? "(ro)" : "") + "=" + contents(entry);
    }
  }
  return text;
}

void make_writable(const fs::path& folder) {
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    fs::permissions(entry.path(), fs::perms::owner_write, fs::perm_options::add);
  }
}

class Win32Conformance : public ::testing::Test {
 protected:
  void SetUp() override { root_ = msxdump::test::make_temp_folder("conformance"); }
  void TearDown() override {
    std::error_code ignored;
    make_writable(root_);
    fs::remove_all(root_, ignored);
  }

  // A fresh copy of the fixture for one case.
  fs::path fresh_folder() {
    const fs::path folder = root_ / std::to_string(next_++);
    make_fixture(folder);
    return folder;
  }

  fs::path root_;
  int next_ = 0;
};

constexpr DWORD R = GENERIC_READ;
constexpr DWORD W = GENERIC_WRITE;
constexpr DWORD RW = GENERIC_READ | GENERIC_WRITE;
constexpr DWORD kShareRW = FILE_SHARE_READ | FILE_SHARE_WRITE;
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr LONG kNegativeSeek = static_cast<LONG>(INVALID_SET_FILE_POINTER);

const std::string kFixture = "d/ d/x=x f=0123456789 g=abc";

struct Case {
  const char* name;
  Answer (*act)(Place& at);
  Answer expected;
  std::string after;  // the folder once the case's handles are closed
};

const Case kCases[] = {
    // Opens that fail, whatever the disposition.
    {"open in a missing folder", [](Place& at) { return at.try_open("no/f", R, kShareRW, OPEN_EXISTING); },
     {0, ERROR_PATH_NOT_FOUND}, kFixture},
    {"create in a missing folder", [](Place& at) { return at.try_open("no/f", W, 0, CREATE_ALWAYS); },
     {0, ERROR_PATH_NOT_FOUND}, kFixture},
    {"open a folder", [](Place& at) { return at.try_open("d", R, kShareRW, OPEN_EXISTING); },
     {0, ERROR_ACCESS_DENIED}, kFixture},
    {"unknown disposition", [](Place& at) { return at.try_open("f", R, kShareRW, 9); },
     {0, ERROR_INVALID_PARAMETER}, kFixture},
    {"empty name", [](Place&) {
       return answer([&] { HANDLE h = CreateFileA("", R, kShareRW, nullptr, OPEN_EXISTING, 0, nullptr);
                           return h != INVALID_HANDLE_VALUE ? 1LL : 0LL; }); },
     {0, ERROR_PATH_NOT_FOUND}, kFixture},

    // Reads and writes need the access; a read at the end brings nothing.
    {"read 4", [](Place& at) { return read_from(at.open("f", R, kShareRW), 4); }, {4, kAny}, kFixture},
    {"read past the end", [](Place& at) { HANDLE f = at.open("f", R, kShareRW);
                                           seek(f, 8, FILE_BEGIN);
                                           return read_from(f, 5); },
     {2, kAny}, kFixture},
    {"read at the end", [](Place& at) { HANDLE f = at.open("f", R, kShareRW);
                                         seek(f, 0, FILE_END);
                                         return read_from(f, 5); },
     {0, kAny}, kFixture},
    {"read without read access", [](Place& at) { return read_from(at.open("f", W, kShareRW), 4); },
     {-1, ERROR_ACCESS_DENIED}, kFixture},
    {"write without write access", [](Place& at) { return write_to(at.open("f", R, kShareRW), "xy"); },
     {-1, ERROR_ACCESS_DENIED}, kFixture},
    {"write at the start", [](Place& at) { return write_to(at.open("f", RW, 0), "xy"); },
     {2, kAny}, "d/ d/x=x f=xy23456789 g=abc"},
    {"read an invalid handle", [](Place&) { return read_from(reinterpret_cast<HANDLE>(0x12340), 4); },
     {-1, ERROR_INVALID_HANDLE}, kFixture},

    // Seeks: a position before the start is refused, one past the end is not.
    {"seek before the start", [](Place& at) { return seek(at.open("f", R, kShareRW), -1, FILE_BEGIN); },
     {INVALID_SET_FILE_POINTER, ERROR_NEGATIVE_SEEK}, kFixture},
    {"seek back before the start", [](Place& at) { HANDLE f = at.open("f", R, kShareRW);
                                                    seek(f, 4, FILE_BEGIN);
                                                    return seek(f, -5, FILE_CURRENT); },
     {INVALID_SET_FILE_POINTER, ERROR_NEGATIVE_SEEK}, kFixture},
    {"seek from the end", [](Place& at) { return seek(at.open("f", R, kShareRW), -3, FILE_END); },
     {7, kUntouched}, kFixture},
    {"seek with an unknown method", [](Place& at) { return seek(at.open("f", R, kShareRW), 0, 3); },
     {INVALID_SET_FILE_POINTER, ERROR_INVALID_PARAMETER}, kFixture},
    {"write past the end", [](Place& at) { HANDLE f = at.open("f", W, 0);
                                            seek(f, 12, FILE_BEGIN);
                                            return write_to(f, "z"); },
     {1, kAny}, "d/ d/x=x f=0123456789..z g=abc"},
    {"seek with a high part", [](Place& at) {
       HANDLE f = at.open("f", R, kShareRW);
       LONG high = -1;
       const Answer moved = answer([&] { return SetFilePointer(f, -2, &high, FILE_END); });
       return Answer{moved.value + (static_cast<long long>(high) << 32), moved.error}; },
     {8, kUntouched}, kFixture},
    {"seek from the end, high part below the start", [](Place& at) {
       HANDLE f = at.open("f", R, kShareRW);
       LONG high = -1;
       return answer([&] { return SetFilePointer(f, -20, &high, FILE_END); }); },
     {INVALID_SET_FILE_POINTER, ERROR_NEGATIVE_SEEK}, kFixture},

    // Sizes, flushes and closes.
    {"size", [](Place& at) { HANDLE f = at.open("f", R, kShareRW);
                             return answer([&] { return GetFileSize(f, nullptr); }); },
     {10, kUntouched}, kFixture},
    {"flush without write access", [](Place& at) { HANDLE f = at.open("f", R, kShareRW);
                                                   return answer([&] { return FlushFileBuffers(f); }); },
     {0, ERROR_ACCESS_DENIED}, kFixture},
    {"flush with write access", [](Place& at) { HANDLE f = at.open("f", W, kShareRW);
                                                return answer([&] { return FlushFileBuffers(f); }); },
     {1, kAny}, kFixture},
    {"close an invalid handle", [](Place&) { return answer([] { return CloseHandle(reinterpret_cast<HANDLE>(0x12340)); }); },
     {0, ERROR_INVALID_HANDLE}, kFixture},

    // Moves.
    {"move to a new name", [](Place& at) { return move_file(at, "f", "h", 0); },
     {1, kAny}, "d/ d/x=x g=abc h=0123456789"},
    {"move onto a file", [](Place& at) { return move_file(at, "f", "g", 0); },
     {0, ERROR_ALREADY_EXISTS}, kFixture},
    {"move onto a file, replacing", [](Place& at) { return move_file(at, "f", "g", MOVEFILE_REPLACE_EXISTING); },
     {1, kAny}, "d/ d/x=x g=0123456789"},
    {"move onto itself", [](Place& at) { return move_file(at, "f", "f", 0); }, {1, kAny}, kFixture},
    {"move onto itself, replacing", [](Place& at) { return move_file(at, "f", "f", MOVEFILE_REPLACE_EXISTING); },
     {1, kAny}, kFixture},
    {"move a folder", [](Place& at) { return move_file(at, "d", "e", 0); },
     {1, kAny}, "e/ e/x=x f=0123456789 g=abc"},
    {"move a folder onto itself", [](Place& at) { return move_file(at, "d", "d", 0); }, {1, kAny}, kFixture},
    {"move a folder onto a file", [](Place& at) { return move_file(at, "d", "g", 0); },
     {0, ERROR_ALREADY_EXISTS}, kFixture},
    {"move a missing file", [](Place& at) { return move_file(at, "m", "h", 0); },
     {0, ERROR_FILE_NOT_FOUND}, kFixture},
    {"move from a missing folder", [](Place& at) { return move_file(at, "no/f", "h", 0); },
     {0, ERROR_PATH_NOT_FOUND}, kFixture},
    {"move into a missing folder", [](Place& at) { return move_file(at, "f", "no/h", 0); },
     {0, ERROR_PATH_NOT_FOUND}, kFixture},
    {"move a read-only file", [](Place& at) {
       fs::permissions(at.path("f"), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                       fs::perm_options::remove);
       return move_file(at, "f", "h", 0); },
     {1, kAny}, "d/ d/x=x g=abc h(ro)=0123456789"},
    {"move a file open with delete shared", [](Place& at) { at.open("f", R, kShareAll);
                                                            return move_file(at, "f", "h", 0); },
     {1, kAny}, "d/ d/x=x g=abc h=0123456789"},
    {"move a file open with no access", [](Place& at) { at.open("f", 0, 0);
                                                        return move_file(at, "f", "h", 0); },
     {1, kAny}, "d/ d/x=x g=abc h=0123456789"},

    {"move a file held without delete shared", [](Place& at) { at.open("f", R, kShareRW);
                                                               return move_file(at, "f", "h", 0); },
     {0, ERROR_SHARING_VIOLATION}, kFixture},
    {"move a held file onto a file", [](Place& at) { at.open("f", R, kShareAll);
                                                     return move_file(at, "f", "g", 0); },
     {0, ERROR_ALREADY_EXISTS}, kFixture},
    {"replace a file held with everything shared", [](Place& at) {
       at.open("f", R, kShareAll);
       return move_file(at, "g", "f", MOVEFILE_REPLACE_EXISTING); },
     {0, ERROR_ACCESS_DENIED}, kFixture},
    {"replace a file held with no access", [](Place& at) { at.open("f", 0, 0);
                                                           return move_file(at, "g", "f", MOVEFILE_REPLACE_EXISTING); },
     {0, ERROR_ACCESS_DENIED}, kFixture},
    // A file that the open creates is writable through its handle whatever the umask,
    // and it is no read-only file afterwards.
    {"create and write under umask 0222", [](Place& at) {
       const msxdump::test::ScopedUmask mask(0222);
       return write_to(at.open("n", W, 0, CREATE_ALWAYS), "xy"); },
     {2, kAny}, "d/ d/x=x f=0123456789 g=abc n=xy"},
    {"create a new file under umask 0277, then write through a second open", [](Place& at) {
       {
         const msxdump::test::ScopedUmask mask(0277);
         at.open("n", RW, kShareRW, CREATE_NEW);
       }
       return write_to(at.open("n", W, kShareRW), "xy"); },
     {2, kAny}, "d/ d/x=x f=0123456789 g=abc n=xy"},
    // Deletes.
    {"delete", [](Place& at) { return delete_file(at, "f"); }, {1, kAny}, "d/ d/x=x g=abc"},
    {"delete a missing file", [](Place& at) { return delete_file(at, "m"); }, {0, ERROR_FILE_NOT_FOUND}, kFixture},
    {"delete in a missing folder", [](Place& at) { return delete_file(at, "no/f"); },
     {0, ERROR_PATH_NOT_FOUND}, kFixture},
    {"delete a folder", [](Place& at) { return delete_file(at, "d"); }, {0, ERROR_ACCESS_DENIED}, kFixture},
    {"delete a read-only file", [](Place& at) {
       fs::permissions(at.path("f"), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                       fs::perm_options::remove);
       return delete_file(at, "f"); },
     {0, ERROR_ACCESS_DENIED}, "d/ d/x=x f(ro)=0123456789 g=abc"},
    {"delete a file held without delete shared", [](Place& at) { at.open("f", R, kShareRW);
                                                                 return delete_file(at, "f"); },
     {0, ERROR_SHARING_VIOLATION}, kFixture},
    {"delete a file held with no access", [](Place& at) { at.open("f", 0, 0);
                                                          return delete_file(at, "f"); },
     {1, kAny}, "d/ d/x=x g=abc"},
    {"delete a file open with delete shared", [](Place& at) { at.open("f", RW, kShareAll);
                                                              return delete_file(at, "f"); },
     {1, kAny}, "d/ d/x=x g=abc"},
};

// One disposition on a present file (f) and on a missing one (n), for each access.
struct DispositionCase {
  const char* name;
  DWORD disposition;
  Answer present;
  std::string present_after;
  Answer missing;
  std::string missing_after;
};

const std::string kEmptied = "d/ d/x=x f= g=abc";
const std::string kMade = "d/ d/x=x f=0123456789 g=abc n=";

const DispositionCase kDispositions[] = {
    {"CREATE_NEW", CREATE_NEW, {0, ERROR_FILE_EXISTS}, kFixture, {1, kAny}, kMade},
    {"CREATE_ALWAYS", CREATE_ALWAYS, {1, ERROR_ALREADY_EXISTS}, kEmptied, {1, ERROR_SUCCESS}, kMade},
    {"OPEN_EXISTING", OPEN_EXISTING, {1, kAny}, kFixture, {0, ERROR_FILE_NOT_FOUND}, kFixture},
    {"OPEN_ALWAYS", OPEN_ALWAYS, {1, ERROR_ALREADY_EXISTS}, kFixture, {1, ERROR_SUCCESS}, kMade},
    {"TRUNCATE_EXISTING", TRUNCATE_EXISTING, {1, kAny}, kEmptied, {0, ERROR_FILE_NOT_FOUND}, kFixture},
};

void expect_answer(const Answer& got, const Answer& expected, const std::string& name) {
  EXPECT_EQ(got.value, expected.value) << name;
  if (expected.error != kAny) {
    EXPECT_EQ(got.error, expected.error) << name;
  }
}

TEST_F(Win32Conformance, FileCalls) {
  for (const Case& c : kCases) {
    const fs::path folder = fresh_folder();
    {
      Place at(folder);
      expect_answer(c.act(at), c.expected, c.name);
    }
    EXPECT_EQ(describe(folder), c.after) << c.name;
  }
}

TEST_F(Win32Conformance, Dispositions) {
  const DWORD accesses[] = {0, R, W, RW};
  for (const DispositionCase& c : kDispositions) {
    for (const DWORD access : accesses) {
      for (const bool present : {true, false}) {
        const std::string name = std::string(c.name) + (present ? " on a present file" : " on a missing file") +
                                 ", access " + std::to_string(access >> 30);
        const fs::path folder = fresh_folder();
        {
          Place at(folder);
          expect_answer(at.try_open(present ? "f" : "n", access, 0, c.disposition),
                        present ? c.present : c.missing, name);
        }
        EXPECT_EQ(describe(folder), present ? c.present_after : c.missing_after) << name;
      }
    }
  }
}

// Windows' rule for a second open of a file: its access is allowed by the first
// handle's share mode, and its share mode allows the first handle's access. A handle
// without read or write access takes no part.
bool is_compatible(DWORD first_access, DWORD first_share, DWORD second_access, DWORD second_share) {
  const auto allowed = [](DWORD access, DWORD share) {
    return ((access & GENERIC_READ) == 0 || (share & FILE_SHARE_READ) != 0) &&
           ((access & GENERIC_WRITE) == 0 || (share & FILE_SHARE_WRITE) != 0);
  };
  if (first_access == 0 || second_access == 0) return true;
  return allowed(second_access, first_share) && allowed(first_access, second_share);
}

// Every pair of access and share mode, the second open both opening and truncating.
// A truncating open here always has write access (see the top of the file).
TEST_F(Win32Conformance, SharePairs) {
  const DWORD accesses[] = {0, R, W, RW};
  const fs::path folder = fresh_folder();
  Place at(folder);
  for (const DWORD first_access : accesses) {
    for (DWORD first_share = 0; first_share <= kShareAll; ++first_share) {
      for (const DWORD second_access : accesses) {
        for (DWORD second_share = 0; second_share <= kShareAll; ++second_share) {
          for (const DWORD disposition : {OPEN_EXISTING, CREATE_ALWAYS}) {
            if (disposition == CREATE_ALWAYS && (second_access & GENERIC_WRITE) == 0) continue;
            const std::string name = "first " + std::to_string(first_access >> 30) + "/" +
                                     std::to_string(first_share) + ", second " +
                                     std::to_string(second_access >> 30) + "/" +
                                     std::to_string(second_share) +
                                     (disposition == CREATE_ALWAYS ? " truncating" : "");
            std::ofstream(folder / "f", std::ios::binary | std::ios::trunc) << "0123456789";
            ASSERT_NE(at.open("f", first_access, first_share), INVALID_HANDLE_VALUE) << name;
            const bool compatible = is_compatible(first_access, first_share, second_access, second_share);
            const Answer got = at.try_open("f", second_access, second_share, disposition);
            at.close_all();
            EXPECT_EQ(got.value, compatible ? 1 : 0) << name;
            if (!compatible) {
              EXPECT_EQ(got.error, ERROR_SHARING_VIOLATION) << name;
            }
            // A refused open never changed the file; a granted truncation emptied it.
            const bool emptied = compatible && disposition == CREATE_ALWAYS;
            EXPECT_EQ(contents(folder / "f"), emptied ? "" : "0123456789") << name;
          }
        }
      }
    }
  }
}

// A handle that does not share delete holds off deletes and renames; it does not
// share writing, so a truncating open is refused and the file keeps its bytes.
TEST_F(Win32Conformance, HeldFileKeepsItsBytes) {
  const fs::path folder = fresh_folder();
  Place at(folder);
  ASSERT_NE(at.open("f", R, FILE_SHARE_READ), INVALID_HANDLE_VALUE);
  for (const DWORD access : {W, RW}) {
    const Answer got = at.try_open("f", access, kShareAll, CREATE_ALWAYS);
    EXPECT_EQ(got.value, 0) << access;
    EXPECT_EQ(got.error, ERROR_SHARING_VIOLATION) << access;
  }
  EXPECT_EQ(move_file(at, "g", "f", MOVEFILE_REPLACE_EXISTING).value, 0);
  at.close_all();
  EXPECT_EQ(describe(folder), kFixture);
}

// wvsprintfA: the size prefixes and the conversions the tool's messages use.
using msxdump::test::Formatted;
using msxdump::test::format;

struct FormatCase {
  const char* name;
  Formatted (*call)();
  std::string expected;
};

const FormatCase kFormats[] = {
    {"plain", [] { return format("%d %u %x %X %i", -42, 42u, 0xBEEFu, 0xBEEFu, 7); }, "-42 42 beef BEEF 7"},
    {"width, flags, precision", [] { return format("[%5d|%-5d|%05d|%.3d|%#x]", 42, 42, -42, 7, 255u); },
     "[   42|42   |-0042|007|0xff]"},
    {"strings and characters", [] { return format("[%s|%6s|%-6s|%.2s|%c%%]", "abc", "abc", "abc", "abc", 'z'); },
     "[abc|   abc|abc   |ab|z%]"},
    {"null string", [] { return format("%s", static_cast<const char*>(nullptr)); }, "(null)"},
    {"l", [] { return format("%lu %ld %lx", 4000000000UL, -5L, 0xABCDUL); }, "4000000000 -5 abcd"},
    {"I32", [] { return format("%I32x %I32d %I32u %-6I32d|", 0xABCDu, -5, 4000000000u, 5); },
     "abcd -5 4000000000 5     |"},
    {"I64", [] { return format("%I64d %I64u %I64x %08I64X", LLONG_MIN, ULLONG_MAX, 0x123456789ABULL, 0xABCULL); },
     "-9223372036854775808 18446744073709551615 123456789ab 00000ABC"},
    {"I, pointer-sized", [] { return format("%Id %Iu %Ix %IX", static_cast<std::intptr_t>(-5),
                                            static_cast<std::uintptr_t>(7), static_cast<std::uintptr_t>(0xFE),
                                            static_cast<std::uintptr_t>(UINTPTR_MAX)); },
     "-5 7 fe " + std::string(2 * sizeof(void*), 'F')},
    {"pointer", [] { return format("%p", reinterpret_cast<void*>(0xABCD)); },
     std::string(2 * sizeof(void*) - 4, '0') + "ABCD"},
};

TEST_F(Win32Conformance, Formats) {
  for (const FormatCase& c : kFormats) {
    const Formatted got = c.call();
    EXPECT_EQ(got.text, c.expected) << c.name;
    EXPECT_EQ(got.result, static_cast<int>(c.expected.size())) << c.name;
  }
}

}  // namespace

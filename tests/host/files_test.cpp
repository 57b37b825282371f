// File helpers on real files in a temporary folder: reads at offsets, the handle
// operations, truncation and the share rules between the two opens.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "host/files.h"
#include "test_drive.h"

namespace {

namespace fs = std::filesystem;

// The tests drive the file helpers against real files in a folder that SetUp makes and TearDown
// removes. make_file and contents go through standard streams, so what a helper wrote or read is
// judged by code other than the helpers. A handle from the output open has to be closed before the
// test reads or rewrites that file by another route, because that open shares nothing. Each of the
// ten content bytes is the digit of its own offset, so the text that comes back shows where a read
// began.
const std::string kContent = "0123456789";

class FileHelpers : public ::testing::Test {
 protected:
  void SetUp() override { folder_ = msxdump::test::make_temp_folder("host-files"); }
  void TearDown() override {
    // With an error code passed in, a failed removal is stored there instead of thrown, so cleanup
    // cannot fail a test that has passed.
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  std::string path(const char* name) const { return (folder_ / name).string(); }

  std::string make_file(const char* name, const std::string& content) const {
    // The stream is a temporary, so it is flushed and closed at the end of this statement. If it
    // were still open, an exclusive open later in the test could be refused.
    std::ofstream(path(name), std::ios::binary) << content;
    return path(name);
  }

  // A file that cannot be opened gives an empty string here, not an error.
  static std::string contents(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  fs::path folder_;
};

struct PlainReadCase {
  const char* name;
  std::int32_t offset;
  std::uint32_t count;
  // Its length is also the expected return value and the index of the first buffer byte that must
  // stay untouched.
  std::string expected;
};

TEST_F(FileHelpers, ReadPlainFileAtOffsets) {
  const std::string file = make_file("plain.bin", kContent);
  const PlainReadCase cases[] = {
      {"whole file", 0, 10, kContent},
      {"count beyond the file", 0, 64, kContent},
      {"middle", 3, 4, "3456"},
      {"fewer bytes remain than asked", 8, 5, "89"},
      {"offset at the end", 10, 5, ""},
      {"offset past the end", 50, 5, ""},
      {"negative offset", -1, 5, ""},
      {"count of 0", 2, 0, ""},
  };
  for (const PlainReadCase& c : cases) {
    std::array<char, 64> buffer;
    // The filler does not occur in the content, so a stray write shows. With offset 8 and count 5
    // the file has 2 bytes left: the call returns 2, the buffer starts with "89" and buffer[2] is
    // still '#'.
    buffer.fill('#');
    const std::uint32_t got = read_plain_file(file.c_str(), buffer.data(), c.count, c.offset);
    EXPECT_EQ(got, c.expected.size()) << c.name;
    EXPECT_EQ(std::string(buffer.data(), c.expected.size()), c.expected) << c.name;
    // Nothing past the bytes read is touched.
    EXPECT_EQ(buffer[c.expected.size()], '#') << c.name;
  }
}

// Failures return 0, which is also the result at the end of a file, so the return value alone does
// not tell the two apart.
TEST_F(FileHelpers, ReadPlainFileFailures) {
  std::array<char, 16> buffer{};
  const std::string missing = path("missing.bin");
  EXPECT_EQ(read_plain_file(missing.c_str(), buffer.data(), 16, 0), 0u);
  // A null buffer fails before the file is looked at, present or not.
  EXPECT_EQ(read_plain_file(missing.c_str(), nullptr, 16, 0), 0u);
  const std::string file = make_file("present.bin", kContent);
  EXPECT_EQ(read_plain_file(file.c_str(), nullptr, 16, 0), 0u);
  EXPECT_EQ(read_plain_file(nullptr, buffer.data(), 16, 0), 0u);
  // The folder's path exists but cannot be read as a file.
  EXPECT_EQ(read_plain_file(folder_.string().c_str(), buffer.data(), 16, 0), 0u);
  // The file is not left open: an exclusive open succeeds right after.
  HANDLE writer = open_output_file(file.c_str());
  EXPECT_NE(writer, nullptr);
  EXPECT_NE(close_file(writer), 0);
}

TEST_F(FileHelpers, WriteThenReadThroughHandles) {
  const std::string file = path("round.bin");
  HANDLE out = open_output_file(file.c_str());
  ASSERT_NE(out, nullptr);
  // An empty write reports 0 and adds nothing: the size is exactly 10 after the next write.
  EXPECT_EQ(write_to_file(out, kContent.data(), 0), 0u);
  EXPECT_EQ(write_to_file(out, kContent.data(), 10), 10u);
  EXPECT_EQ(get_file_size(out), 10u);
  EXPECT_EQ(write_to_file(out, nullptr, 4), 0u);
  EXPECT_NE(close_file(out), 0);

  HANDLE in = open_input_file(file.c_str());
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(get_file_size(in), 10u);
  std::array<char, 16> buffer{};
  // The empty read leaves the position at 0, so the next call still gets "0123". Those 4 bytes
  // leave 6 of the 10 for the request of 16.
  EXPECT_EQ(read_from_file(in, buffer.data(), 0), 0u);
  EXPECT_EQ(read_from_file(in, buffer.data(), 4), 4u);
  EXPECT_EQ(std::string(buffer.data(), 4), "0123");
  // One request per call: the rest, then the end of the file.
  EXPECT_EQ(read_from_file(in, buffer.data(), 16), 6u);
  EXPECT_EQ(std::string(buffer.data(), 6), "456789");
  EXPECT_EQ(read_from_file(in, buffer.data(), 16), 0u);
  EXPECT_EQ(read_from_file(in, nullptr, 16), 0u);
  // A handle opened for reading takes no writes.
  EXPECT_EQ(write_to_file(in, kContent.data(), 10), 0u);
  EXPECT_NE(close_file(in), 0);
  EXPECT_EQ(contents(file), kContent);
}

TEST_F(FileHelpers, OutputFileTruncatesAnExistingFile) {
  // The old content is longer than the new, so without truncation the file would end up as "new"
  // followed by 4997 'x' bytes.
  const std::string file = make_file("old.bin", std::string(5000, 'x'));
  HANDLE out = open_output_file(file.c_str());
  ASSERT_NE(out, nullptr);
  // The cut happens at the open itself, before anything is written.
  EXPECT_EQ(get_file_size(out), 0u);
  EXPECT_EQ(write_to_file(out, "new", 3), 3u);
  EXPECT_NE(close_file(out), 0);
  EXPECT_EQ(contents(file), "new");
}

// The writer's open shares nothing; the reader's shares reading and writing. So only
// two readers can hold one file at once.
TEST_F(FileHelpers, ShareRulesBetweenOpens) {
  enum Open { kOutput, kInput };
  struct ShareCase {
    const char* name;
    Open first;
    Open second;
    bool second_succeeds;
  };
  const ShareCase cases[] = {
      {"reader, reader", kInput, kInput, true},
      {"reader, writer", kInput, kOutput, false},
      {"writer, reader", kOutput, kInput, false},
      {"writer, writer", kOutput, kOutput, false},
  };
  const auto open = [](Open kind, const std::string& file) {
    return kind == kOutput ? open_output_file(file.c_str()) : open_input_file(file.c_str());
  };
  for (const ShareCase& c : cases) {
    // Each row makes the file afresh under the same name. That works because the handles of the
    // row before are closed by the end of the loop body.
    const std::string file = make_file("shared.bin", kContent);
    HANDLE first = open(c.first, file);
    ASSERT_NE(first, nullptr) << c.name;
    // The writer's own open has emptied the file, so the ten bytes are put back. The comparison
    // after the closes can then expect the same content in every row.
    if (c.first == kOutput) {
      ASSERT_EQ(write_to_file(first, kContent.data(), 10), 10u) << c.name;
    }
    HANDLE second = open(c.second, file);
    EXPECT_EQ(second != nullptr, c.second_succeeds) << c.name;
    if (second != nullptr) close_file(second);
    close_file(first);
    // A refused writer's open never cut the file.
    EXPECT_EQ(contents(file), kContent) << c.name;
  }
}

TEST_F(FileHelpers, ExclusiveWriterBlocksPlainReads) {
  const std::string file = path("busy.bin");
  HANDLE out = open_output_file(file.c_str());
  ASSERT_NE(out, nullptr);
  ASSERT_EQ(write_to_file(out, kContent.data(), 10), 10u);
  std::array<char, 16> buffer{};
  EXPECT_EQ(read_plain_file(file.c_str(), buffer.data(), 16, 0), 0u);
  EXPECT_EQ(open_input_file(file.c_str()), nullptr);
  EXPECT_NE(close_file(out), 0);
  // The same call now gets the 10 bytes there are, so the 0 above came from the open writer and
  // not from the path or the arguments.
  EXPECT_EQ(read_plain_file(file.c_str(), buffer.data(), 16, 0), 10u);
}

TEST_F(FileHelpers, FailuresGiveNullAndZero) {
  EXPECT_EQ(open_input_file(path("missing.bin").c_str()), nullptr);
  EXPECT_EQ(open_input_file(folder_.string().c_str()), nullptr);
  // The open creates a missing file but not the folder it would lie in.
  EXPECT_EQ(open_output_file(path("no-such-folder/out.bin").c_str()), nullptr);
  EXPECT_EQ(open_output_file(nullptr), nullptr);
  EXPECT_EQ(open_input_file(nullptr), nullptr);
  // A null handle makes each system call fail.
  std::array<char, 4> buffer{};
  EXPECT_EQ(read_from_file(nullptr, buffer.data(), 4), 0u);
  EXPECT_EQ(write_to_file(nullptr, buffer.data(), 4), 0u);
  // An empty file has size 0, so failure needs a different value here.
  EXPECT_EQ(get_file_size(nullptr), 0xFFFFFFFFu);
  EXPECT_EQ(close_file(nullptr), 0);
}

}  // namespace

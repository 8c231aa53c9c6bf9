// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// The native backend's file services as the card-image reader relies on them.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/scoped_handles.h"
#include "tests/support/card_image.h"
#include "tests/support/temporary_directory.h"

namespace talven::testing {
namespace {

using platform::Status;

// Files are opened and read through the native platform, and the results are checked against what
// standard C++ streams and std::filesystem wrote.
class PlatformFilesTest : public ::testing::Test {
 protected:
  // A failed open is counted as a test failure, but a ScopedFile is still returned, holding the
  // handle the call left behind.
  platform::ScopedFile OpenForRead(const char* path) {
    platform::FileHandle file = platform::kNone;
    EXPECT_EQ(system_.OpenFileForRead(path, &file), Status::kOk) << path;
    return platform::ScopedFile(system_, file);
  }
  std::vector<std::uint8_t> ReadAt(const platform::ScopedFile& file, std::uint64_t offset,
                                   std::size_t want) {
    // The buffer is filled with 0xEE and the count starts at 12345, so a read that leaves either
    // untouched cannot pass by accident.
    std::vector<std::uint8_t> buffer(want, 0xEE);
    std::size_t count = 12345;
    EXPECT_EQ(system_.ReadFileAt(file.Get(), offset, buffer, &count), Status::kOk);
    // Trimming to the returned count is what makes a short read near the end give fewer bytes.
    buffer.resize(count);
    return buffer;
  }

  ScopedTemporaryDirectory directory_;
  platform::Platform& system_ = platform::NativePlatform();
};

TEST_F(PlatformFilesTest, ReadsBytesAsStoredAndFewerAtTheEnd) {
  // Line ends and a Ctrl-Z, which a text-mode read would change or stop at.
  const std::vector<std::uint8_t> bytes = {0x0D, 0x0A, 0x1A, 0x00, 0x0A, 0xFF};
  WriteBytes("f", bytes);
  const platform::ScopedFile file = OpenForRead("f");
  std::uint64_t size = 0;
  EXPECT_EQ(system_.GetFileSize(file.Get(), &size), Status::kOk);
  EXPECT_EQ(size, bytes.size());
  EXPECT_EQ(ReadAt(file, 0, 6), bytes);
  // From offset 4 of the six bytes, only 0A FF remain, although eight were asked for.
  EXPECT_EQ(ReadAt(file, 4, 8), (std::vector<std::uint8_t>{0x0A, 0xFF}));
  EXPECT_EQ(ReadAt(file, 6, 2), std::vector<std::uint8_t>{});
  // A read at or past the end returns kOk with no bytes, not an error.
  EXPECT_EQ(ReadAt(file, 1000, 2), std::vector<std::uint8_t>{});
  EXPECT_EQ(ReadAt(file, 1, 1), std::vector<std::uint8_t>{0x0A});
}

// Two read handles stay open while a stream writes 9 over the first byte; both must then read 9 2
// 3, so an open for reading neither locks out writers nor blocks a second reader.
TEST_F(PlatformFilesTest, AnOpenFileCanStillBeReadAndRewrittenByOthers) {
  WriteBytes("f", {1, 2, 3});
  const platform::ScopedFile file = OpenForRead("f");
  const platform::ScopedFile second = OpenForRead("f");
  {
    std::fstream other("f", std::ios::in | std::ios::out | std::ios::binary);
    ASSERT_TRUE(other.is_open());
    other.put(9);
    other.flush();
    EXPECT_TRUE(other.good());
  }
  EXPECT_EQ(ReadAt(file, 0, 3), (std::vector<std::uint8_t>{9, 2, 3}));
  EXPECT_EQ(ReadAt(second, 0, 3), (std::vector<std::uint8_t>{9, 2, 3}));
}

// A directory and a missing path fail with different statuses, and the handle is left as kNone in
// both cases.
TEST_F(PlatformFilesTest, ADirectoryExistsButDoesNotOpenAsAFile) {
  std::filesystem::create_directory("d");
  EXPECT_TRUE(system_.PathExists("d"));
  platform::FileHandle file = platform::kNone;
  EXPECT_EQ(system_.OpenFileForRead("d", &file), Status::kAccessDenied);
  EXPECT_EQ(file, platform::kNone);

  EXPECT_FALSE(system_.PathExists("missing"));
  EXPECT_EQ(system_.OpenFileForRead("missing", &file), Status::kNotFound);
  EXPECT_EQ(file, platform::kNone);
}

// A relative path resolves to the absolute path of the same file, on every
// system (links, which only POSIX resolves, are in reader_identity_test.cpp).
TEST_F(PlatformFilesTest, ResolvePathGivesTheAbsolutePathOfTheSameFile) {
  WriteBytes("f", {1});
  std::string real;
  ASSERT_EQ(system_.ResolvePath("f", &real), Status::kOk);
  EXPECT_TRUE(std::filesystem::path(real).is_absolute()) << real;
  // Checking with equivalent compares files, not strings, so any absolute spelling of the same
  // file passes.
  EXPECT_TRUE(std::filesystem::equivalent(real, "f")) << real;
}

}  // namespace
}  // namespace talven::testing

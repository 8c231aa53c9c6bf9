// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// What the entry points answer when memory runs out.
#include <gtest/gtest.h>

#include "talvenreader.h"
#include "tests/support/allocation_failure.h"
#include "tests/support/card_image.h"
#include "tests/support/temporary_directory.h"

namespace {

using talven::testing::FailAllocations;

TEST(OutOfMemory, NoReaderObjectMeansNoReader) {
  std::int32_t status = 7;
  ReaderHandle handle = 1;
  std::int32_t result = 0;
  {
    FailAllocations fail(0);
    result = GetReaderStatus("QBX", &status);
    handle = CT_open("QBX");
  }
  EXPECT_EQ(result, 20);
  EXPECT_EQ(status, 7);
  EXPECT_EQ(handle, 0u);
}

}  // namespace

namespace {

// Memory runs out at each allocation of CT_open in turn, the registry's entry
// among them: the open fails, nothing stays registered, and the first run
// with enough memory opens the reader.
TEST(OutOfMemory, OpenFailsCleanlyAtEveryAllocation) {
  talven::testing::ScopedTemporaryDirectory directory;
  talven::testing::WriteCardImage("CardImage7");
  for (std::size_t successes = 0;; ++successes) {
    ReaderHandle handle = 0;
    {
      FailAllocations fail(successes);
      handle = CT_open("FILECARD7");
    }
    if (handle != 0) {
      EXPECT_EQ(handle, 107u);
      EXPECT_GE(successes, 2u);  // the reader object and the registry entry
      EXPECT_EQ(CT_close(handle), 0);
      break;
    }
    EXPECT_EQ(CT_close(107), -1) << "registered after " << successes << " allocations";
    ASSERT_LT(successes, 100u);
  }
}

}  // namespace

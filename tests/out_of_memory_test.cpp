// What the entry points answer when memory runs out.
#include <gtest/gtest.h>

#include "talvenreader.h"
#include "tests/support/allocation_failure.h"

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

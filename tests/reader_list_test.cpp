// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
#include "api/reader_list.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "sync/mutex.h"

namespace talven {
namespace {

// A reader with a fixed handle that records its close and its destruction.
class SpyReader : public Reader {
 public:
  SpyReader(ReaderHandle handle, std::string name, std::vector<std::string>& log)
      : name_(std::move(name)), log_(log) {
    SetHandle(handle);
  }
  ~SpyReader() override { log_.push_back("delete " + name_); }
  bool Close() override {
    log_.push_back("close " + name_);
    return true;
  }

 private:
  std::string name_;
  std::vector<std::string>& log_;
};

class ReaderListTest : public ::testing::Test {
 protected:
  Reader* Add(ReaderHandle handle, const std::string& name) {
    auto reader = std::make_unique<SpyReader>(handle, name, log_);
    Reader* raw = reader.get();
    EXPECT_EQ(list_.Add(std::move(reader)), ReaderList::AddResult::kAdded);
    return raw;
  }
  // The entry's reader, read under its call lock.
  static Reader* ReaderOf(const std::shared_ptr<ReaderEntry>& entry) {
    sync::MutexLock lock(entry->calls);
    return entry->reader.get();
  }
  std::vector<std::string> log_;
  ReaderList list_;
};

TEST_F(ReaderListTest, FindTakesTheNewestOfEqualHandlesAndRemoveDeletesItFirst) {
  Reader* first = Add(105, "first");
  Reader* second = Add(105, "second");
  EXPECT_EQ(ReaderOf(list_.Find(105)), second);
  EXPECT_TRUE(list_.Remove(105));
  EXPECT_EQ(log_, std::vector<std::string>{"delete second"});
  EXPECT_EQ(ReaderOf(list_.Find(105)), first);
  EXPECT_TRUE(list_.Remove(105));
  EXPECT_FALSE(list_.Remove(105));
  EXPECT_EQ(list_.Find(105), nullptr);
}

TEST_F(ReaderListTest, HandlesCompareInAll32Bits) {
  Add(0x00010005, "high");
  EXPECT_EQ(list_.Find(0x00000005), nullptr);
  EXPECT_EQ(list_.Find(0x80010005), nullptr);
  EXPECT_NE(list_.Find(0x00010005), nullptr);
  EXPECT_FALSE(list_.Remove(0x00020005));
  EXPECT_EQ(list_.Size(), 1u);
}

TEST_F(ReaderListTest, NullReaderIsRefused) {
  EXPECT_EQ(list_.Add(nullptr), ReaderList::AddResult::kRefused);
  EXPECT_EQ(list_.Size(), 0u);
  EXPECT_EQ(list_.Find(0), nullptr);
}

// A reader of another name on the handle, and a reader that cannot move
// (the default MoveHandle): the one handed over for good is closed before it
// is deleted; the caller's own stays the caller's, open.
TEST_F(ReaderListTest, AReaderThatCannotTakeItsHandleIsClosedOnlyWhenHandedOver) {
  ASSERT_EQ(list_.Add(std::make_unique<SpyReader>(7, "file card", log_), "FILECARD-7"),
            ReaderList::AddResult::kAdded);
  EXPECT_EQ(list_.Add(std::make_unique<SpyReader>(7, "handed over", log_), "/dev/ttyS0"),
            ReaderList::AddResult::kHandleTaken);
  EXPECT_EQ(log_, (std::vector<std::string>{"close handed over", "delete handed over"}));

  log_.clear();
  std::unique_ptr<Reader> kept = std::make_unique<SpyReader>(7, "kept", log_);
  EXPECT_EQ(list_.Add(kept, "/dev/ttyS1"), ReaderList::AddResult::kHandleTaken);
  EXPECT_NE(kept, nullptr);
  EXPECT_TRUE(log_.empty());
  EXPECT_EQ(list_.Size(), 1u);
}

TEST(ReaderListTeardown, DeletesNewestFirstAndClosesNothing) {
  std::vector<std::string> log;
  {
    ReaderList list;
    for (const char* name : {"a", "b", "c"}) {
      ASSERT_EQ(list.Add(std::make_unique<SpyReader>(1, name, log)), ReaderList::AddResult::kAdded);
    }
  }
  EXPECT_EQ(log, (std::vector<std::string>{"delete c", "delete b", "delete a"}));
}

}  // namespace
}  // namespace talven

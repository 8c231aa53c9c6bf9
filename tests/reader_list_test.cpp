#include "api/reader_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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
  std::int32_t Close() override {
    log_.push_back("close " + name_);
    return 0;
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
    EXPECT_EQ(list_.Add(std::move(reader)), 0);
    return raw;
  }
  std::vector<std::string> log_;
  ReaderList list_;
};

TEST_F(ReaderListTest, FindTakesTheNewestOfEqualHandlesAndRemoveDeletesItFirst) {
  Reader* first = Add(105, "first");
  Reader* second = Add(105, "second");
  EXPECT_EQ(list_.Find(105)->reader.get(), second);
  EXPECT_EQ(list_.Remove(105), 0);
  EXPECT_EQ(log_, std::vector<std::string>{"delete second"});
  EXPECT_EQ(list_.Find(105)->reader.get(), first);
  EXPECT_EQ(list_.Remove(105), 0);
  EXPECT_EQ(list_.Remove(105), 10);
  EXPECT_EQ(list_.Find(105), nullptr);
}

TEST_F(ReaderListTest, HandlesCompareInAll32Bits) {
  Add(0x00010005, "high");
  EXPECT_EQ(list_.Find(0x00000005), nullptr);
  EXPECT_EQ(list_.Find(0x80010005), nullptr);
  EXPECT_NE(list_.Find(0x00010005), nullptr);
  EXPECT_EQ(list_.Remove(0x00020005), 10);
  EXPECT_EQ(list_.Size(), 1u);
}

TEST_F(ReaderListTest, NullReaderIsRefused) {
  EXPECT_EQ(list_.Add(nullptr), 10);
  EXPECT_EQ(list_.Size(), 0u);
  EXPECT_EQ(list_.Find(0), nullptr);
}

TEST(ReaderListTeardown, DeletesNewestFirstAndClosesNothing) {
  std::vector<std::string> log;
  {
    ReaderList list;
    for (const char* name : {"a", "b", "c"}) {
      ASSERT_EQ(list.Add(std::make_unique<SpyReader>(1, name, log)), 0);
    }
  }
  EXPECT_EQ(log, (std::vector<std::string>{"delete c", "delete b", "delete a"}));
}

}  // namespace
}  // namespace talven

// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// A test of file-backed cards through the exported functions: it runs in a
// temporary directory of its own, and closes whatever readers it opened.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "talvenreader.h"
#include "tests/support/card_image.h"
#include "tests/support/temporary_directory.h"

namespace talven::testing {

// What ICC_reset did to the caller's length byte and buffer.
struct ResetOutcome {
  static constexpr std::uint8_t kUntouched = 0xEE;

  std::uint32_t sw = 0;
  std::uint8_t capacity = 0;
  std::uint8_t length = 0;
  std::array<std::uint8_t, 256> buffer{};

  std::vector<std::uint8_t> Delivered() const { return {buffer.begin(), buffer.begin() + length}; }
  // The length byte still holds the capacity and no byte of the buffer changed.
  bool Untouched() const {
    return length == capacity &&
           std::all_of(buffer.begin(), buffer.end(), [](auto b) { return b == kUntouched; });
  }
  // Nothing was written past the delivered ATR.
  bool NothingPastTheAtr() const {
    return std::all_of(buffer.begin() + length, buffer.end(),
                       [](auto b) { return b == kUntouched; });
  }
};

class FileCardTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // Every handle once per successful open: closes what the test left open;
    // the extra calls answer -1 and change nothing.
    for (ReaderHandle handle : opened_) CT_close(handle);
  }

  ReaderHandle Open(const char* name) {
    const ReaderHandle handle = CT_open(name);
    if (handle != 0) opened_.push_back(handle);
    return handle;
  }

  static ResetOutcome Reset(ReaderHandle handle, std::uint8_t capacity = 255) {
    ResetOutcome outcome;
    outcome.capacity = capacity;
    outcome.length = capacity;
    outcome.buffer.fill(ResetOutcome::kUntouched);
    outcome.sw = ICC_reset(handle, &outcome.length, outcome.buffer.data());
    return outcome;
  }

  // The reader status that GetReaderStatus writes; -1 when it writes none.
  static std::int32_t StatusOf(const char* name) {
    std::int32_t status = -1;
    EXPECT_EQ(GetReaderStatus(name, &status), 0) << name;
    return status;
  }

  ScopedTemporaryDirectory directory_;

 private:
  std::vector<ReaderHandle> opened_;
};

}  // namespace talven::testing

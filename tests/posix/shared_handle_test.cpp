// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// One handle, one reader: a serial port whose descriptor number equals an
// open file card's handle (card number + 100) is moved to another number,
// and a file card whose handle an open serial port holds is not opened.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <vector>

#include "sim/posix/pty_reader_server.h"
#include "talvenreader.h"
#include "tests/support/card_image.h"
#include "tests/support/temporary_directory.h"

namespace talven::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr int kTaken = 150;  // the descriptor number the port will get
constexpr const char* kFileCard = "FILECARD50";

Bytes Atr(ReaderHandle reader) {
  std::array<std::uint8_t, 64> atr{};
  std::uint8_t length = atr.size();
  if (ICC_reset(reader, &length, atr.data()) != 0x9000) return {};
  return Bytes(atr.begin(), atr.begin() + length);
}

class SharedHandle : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteCardImage("CardImage50", {.atr = fileAtr_});
    // Every free number below kTaken is filled, so the port's open gets it.
    const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(null, 0);
    fillers_.push_back(null);
    for (int fd = 3; fd < kTaken; ++fd) {
      if (::fcntl(fd, F_GETFD) == -1 && ::dup2(null, fd) == fd) fillers_.push_back(fd);
    }
    ASSERT_EQ(::fcntl(kTaken, F_GETFD), -1) << "descriptor " << kTaken << " is in use";
  }
  void TearDown() override {
    for (int fd : fillers_) ::close(fd);
  }

  ScopedTemporaryDirectory directory_;
  sim::PtyReaderServer server_;  // opened before the numbers are filled
  const Bytes fileAtr_ = TestAtr(9, 3);
  std::vector<int> fillers_;
};

TEST_F(SharedHandle, ASerialPortOpenedAfterAFileCardMovesOffItsHandle) {
  ASSERT_EQ(CT_open(kFileCard), static_cast<ReaderHandle>(kTaken));
  const ReaderHandle serial = CT_open(server_.DevicePath().c_str());
  ASSERT_NE(serial, 0u);
  EXPECT_NE(serial, static_cast<ReaderHandle>(kTaken));
  EXPECT_EQ(Atr(kTaken), fileAtr_);
  EXPECT_EQ(Atr(serial), sim::CardOptions{}.atr);
  // The moved descriptor still holds the port: no second open.
  EXPECT_EQ(CT_open(server_.DevicePath().c_str()), 0u);
  EXPECT_EQ(CT_close(serial), 0);
  EXPECT_EQ(CT_close(kTaken), 0);
  EXPECT_EQ(CT_close(kTaken), -1);
}

TEST_F(SharedHandle, AFileCardWhoseHandleASerialPortHoldsIsNotOpened) {
  const ReaderHandle serial = CT_open(server_.DevicePath().c_str());
  ASSERT_EQ(serial, static_cast<ReaderHandle>(kTaken));
  EXPECT_EQ(CT_open(kFileCard), 0u);
  EXPECT_EQ(Atr(serial), sim::CardOptions{}.atr);
  EXPECT_EQ(CT_close(serial), 0);
  // Once the port is closed the card opens under its handle.
  EXPECT_EQ(CT_open(kFileCard), static_cast<ReaderHandle>(kTaken));
  EXPECT_EQ(Atr(kTaken), fileAtr_);
  EXPECT_EQ(CT_close(kTaken), 0);
}

}  // namespace
}  // namespace talven::testing

// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// A serial line whose far end stops reading: every call comes back, failed,
// instead of hanging in a write.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "talvenreader.h"

namespace talven::testing {
namespace {

// A pseudo-terminal whose master side nobody reads, with its queue towards
// the master already full.
class StuckLine {
 public:
  StuckLine() {
    termios raw{};
    ::cfmakeraw(&raw);
    if (::openpty(&master_, &slave_, nullptr, &raw, nullptr) != 0) return;
    path_ = ::ptsname(master_);
    ::fcntl(slave_, F_SETFL, ::fcntl(slave_, F_GETFL) | O_NONBLOCK);
    std::array<char, 1024> filler{};
    while (::write(slave_, filler.data(), filler.size()) > 0 || errno == EINTR) {
    }
    full_ = errno == EAGAIN;
  }
  ~StuckLine() {
    if (slave_ >= 0) ::close(slave_);
    if (master_ >= 0) ::close(master_);
  }
  bool Full() const { return full_; }
  const std::string& Path() const { return path_; }

 private:
  int master_ = -1;
  int slave_ = -1;  // kept open, so that the line never hangs up
  std::string path_;
  bool full_ = false;
};

TEST(StuckLine, EveryCallReturnsFailedAndTheReaderCloses) {
  StuckLine line;
  ASSERT_TRUE(line.Full());
  const ReaderHandle reader = CT_open(line.Path().c_str());
  ASSERT_NE(reader, 0u);
  EXPECT_EQ(CT_reset(reader), 0xFFFFu);
  const std::array<std::uint8_t, 5> apdu = {0x00, 0x84, 0x00, 0x00, 0x08};
  std::array<std::uint8_t, 32> response{};
  std::uint8_t length = response.size();
  EXPECT_EQ(ICC_tsi_api(reader, apdu.size(), apdu.data(), &length, response.data()), 0xFFFFu);
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(CT_close(reader), 0);
}

}  // namespace
}  // namespace talven::testing

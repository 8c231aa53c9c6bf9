// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// A stop request during a command, at a chosen point: the simulated reader
// asks for it while it answers a given command frame, as a signal arriving
// during that exchange would.
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <regex>
#include <sstream>

#include "sim/posix/pty_reader_server.h"
#include "talvenreader.h"
#include "tests/tools/json_check.h"
#include "tools/talven/command.h"
#include "tools/talven/interrupts.h"

namespace talven::tool {
namespace {

std::size_t CountOf(const std::string& text, const std::string& pattern) {
  const std::regex expression(pattern);
  return static_cast<std::size_t>(
      std::distance(std::sregex_iterator(text.begin(), text.end(), expression), {}));
}

class InterruptTest : public ::testing::Test {
 protected:
  // The request comes while the reader answers command frame `frame` (from 0).
  void RequestDuringFrame(std::size_t frame, int signal) {
    sim::PtyReaderServer::Options options;
    options.script = [frame, signal](std::size_t index, std::span<const std::uint8_t>,
                                     sim::LineAnswer&) {
      if (index == frame) RequestInterrupt(signal);
    };
    server_ = std::make_unique<sim::PtyReaderServer>(options);
  }

  int Run(std::vector<std::string> args) { return RunTalven(args, out_, err_); }

  void TearDown() override { ClearInterrupt(); }

  std::unique_ptr<sim::PtyReaderServer> server_;
  std::ostringstream out_, err_;
};

constexpr const char* kChallenge = "00 84 00 00 08";

TEST_F(InterruptTest, ScriptEndsAfterTheExchangeUnderWayWithOneJsonDocument) {
  RequestDuringFrame(2, SIGINT);
  const std::string script = ::testing::TempDir() + "/five.script";
  std::ofstream(script) << std::string(kChallenge) + "\n"
                        << kChallenge << '\n'
                        << kChallenge << '\n'
                        << kChallenge << '\n'
                        << kChallenge << '\n';
  EXPECT_EQ(Run({"script", server_->DevicePath(), script, "--json"}), 130);

  const std::string json = out_.str();
  EXPECT_EQ(testing::JsonChecker::Check(json), "") << json;
  EXPECT_EQ(CountOf(json, R"("sw":"9000")"), 3u) << json;
  EXPECT_NE(json.find(R"("interrupted":"SIGINT","ok":false,"error":"interrupted by SIGINT")"),
            std::string::npos)
      << json;
  EXPECT_EQ(server_->Frames().size(), 3u);  // nothing sent after the request
  EXPECT_NE(err_.str().find("talven script: interrupted by SIGINT"), std::string::npos);
}

TEST_F(InterruptTest, ApduTextKeepsEveryExchangeShownAndClosesTheReader) {
  RequestDuringFrame(1, SIGTERM);
  EXPECT_EQ(Run({"apdu", server_->DevicePath(), kChallenge, kChallenge, kChallenge}), 143);
  EXPECT_EQ(CountOf(out_.str(), "\n< 90 00  success\n"), 2u) << out_.str();
  EXPECT_EQ(server_->Frames().size(), 2u);

  // The reader was closed: its port opens again (an open one is locked).
  const ReaderHandle again = CT_open(server_->DevicePath().c_str());
  EXPECT_NE(again, 0u);
  EXPECT_EQ(CT_close(again), TALVEN_CLOSE_OK);
}

TEST_F(InterruptTest, ARequestBeforeTheReaderOpensSendsNothing) {
  RequestDuringFrame(0, SIGINT);
  RequestInterrupt(SIGTERM);  // before: the first request is the one that counts
  EXPECT_EQ(Run({"atr", server_->DevicePath(), "--json"}), 143);
  EXPECT_TRUE(server_->Frames().empty());
  EXPECT_EQ(testing::JsonChecker::Check(out_.str()), "") << out_.str();
}

TEST_F(InterruptTest, ACommandWithoutAReaderEndsAsInterruptedToo) {
  RequestInterrupt(SIGINT);
  EXPECT_EQ(Run({"des", "encrypt", "133457799BBCDFF1", "0123456789ABCDEF", "--json"}), 130);
  EXPECT_NE(out_.str().find(R"("interrupted":"SIGINT")"), std::string::npos) << out_.str();
}

}  // namespace
}  // namespace talven::tool

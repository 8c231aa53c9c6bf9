// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// What a Windows caller sees around the entry points: its last-error value
// kept by every export, whatever the result; a card image that another
// program holds with delete access; and a trace asked for on a named pipe,
// which is refused without a write or a wait, while a disk file works.
#define WIN32_LEAN_AND_MEAN
#include <gtest/gtest.h>
#include <windows.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <string>
#include <thread>

#include "talvenreader.h"
#include "tests/support/card_image.h"
#include "tests/support/file_card_fixture.h"
#include "tests/support/trace_file.h"
#include "trace/trace.h"

namespace talven::testing {
namespace {

constexpr DWORD kCallersError = 12345;

// Runs `call` with the caller's last-error value set, and says whether the
// value came back unchanged.
bool KeepsLastError(const std::function<void()>& call) {
  ::SetLastError(kCallersError);
  call();
  return ::GetLastError() == kCallersError;
}

TEST_F(FileCardTest, EveryExportKeepsTheCallersLastError) {
  WriteCardImage("CardImage3");
  std::array<std::uint8_t, 255> buffer{};
  std::uint8_t length = 0;
  const std::array<std::uint8_t, 5> challenge = {0x00, 0x84, 0x00, 0x00, 0x08};
  const std::array<std::uint8_t, 8> key{}, block{};
  std::array<std::uint8_t, 8> out{};
  std::int32_t status = 0;
  ReaderHandle card = 0;

  // Calls that succeed, and calls that fail inside the system (a port or a
  // file that is not there) or before it.
  const std::pair<const char*, std::function<void()>> calls[] = {
      {"CT_open of a file card", [&] { card = Open("FILECARD3"); }},
      {"ICC_reset",
       [&] {
         length = 255;
         ICC_reset(card, &length, buffer.data());
       }},
      {"ICC_tsi_api",
       [&] {
         length = 255;
         ICC_tsi_api(card, challenge.size(), challenge.data(), &length, buffer.data());
       }},
      {"CT_reset", [&] { CT_reset(card); }},
      {"GetReaderStatus of a file card", [&] { GetReaderStatus("FILECARD3", &status); }},
      {"GetReaderStatus of a HID model", [&] { GetReaderStatus("TR750", &status); }},
      {"GetReaderStatus of a port", [&] { GetReaderStatus("COM250", &status); }},
      {"CT_close", [&] { CT_close(card); }},
      {"CT_close of an unknown handle", [&] { CT_close(card); }},
      {"CT_open of a missing port", [&] { CT_open("\\\\.\\COM250"); }},
      {"CT_open of a missing image", [&] { CT_open("FILECARD4"); }},
      {"CT_open of a HID model", [&] { CT_open("LINKSAFE"); }},
      {"ICC_reset of an unknown handle", [&] { ICC_reset(card, &length, buffer.data()); }},
      {"ICC_tsi_api without arguments", [&] { ICC_tsi_api(card, 5, nullptr, nullptr, nullptr); }},
      {"CT_reset of an unknown handle", [&] { CT_reset(card); }},
      {"DesEncrypt", [&] { DesEncrypt(out.data(), block.data(), key.data()); }},
      {"DesDecrypt", [&] { DesDecrypt(out.data(), block.data(), key.data()); }},
  };
  for (const auto& [name, call] : calls) EXPECT_TRUE(KeepsLastError(call)) << name;
  EXPECT_NE(card, 0u);
}

TEST_F(FileCardTest, OpensAnImageThatAnotherProgramHoldsWithDeleteAccess) {
  WriteCardImage("CardImage5");
  // Another program's handle: every share mode granted, delete access taken.
  const HANDLE held = ::CreateFileA("CardImage5", GENERIC_READ | DELETE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const ReaderHandle reader = Open("FILECARD5");
  EXPECT_NE(reader, 0u);
  EXPECT_EQ(Reset(reader).sw, 0x9000u);
  ::CloseHandle(held);
}

// Runs `call` on a thread of its own; a call that has not returned within
// 20 s ends the test program, which cannot go on past a hung call.
void WithinTimeLimit(const char* what, const std::function<void()>& call) {
  std::packaged_task<void()> task(call);
  std::future<void> done = task.get_future();
  std::thread(std::move(task)).detach();
  if (done.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    std::fprintf(stderr, "%s did not return within 20 s\n", what);
    std::fflush(stderr);
    std::_Exit(1);
  }
}

TEST_F(FileCardTest, ATraceOnANamedPipeIsRefusedWhileADiskFileWorks) {
  WriteCardImage("CardImage6");
  const std::string pipeName =
      "\\\\.\\pipe\\talven-trace-test-" + std::to_string(::GetCurrentProcessId());
  // A server that never reads.
  const HANDLE server = ::CreateNamedPipeA(pipeName.c_str(), PIPE_ACCESS_INBOUND,
                                           PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0, nullptr);
  ASSERT_NE(server, INVALID_HANDLE_VALUE);
  WithinTimeLimit("the trace's open of a named pipe",
                  [&] { trace::testing::UseSetting(pipeName.c_str()); });
  EXPECT_FALSE(trace::On());
  WithinTimeLimit("CT_open with a trace on a named pipe", [&] {
    const ReaderHandle reader = CT_open("FILECARD6");
    EXPECT_NE(reader, 0u);
    EXPECT_EQ(CT_close(reader), 0);
  });
  DWORD waiting = 1;
  // Nothing waits in the pipe (or the client is gone and left nothing).
  const bool peeked = ::PeekNamedPipe(server, nullptr, 0, nullptr, &waiting, nullptr);
  EXPECT_TRUE(peeked ? waiting == 0 : ::GetLastError() == ERROR_BROKEN_PIPE);
  ::CloseHandle(server);

  const TraceFile file;
  const ReaderHandle reader = Open("FILECARD6");
  ASSERT_NE(reader, 0u);
  EXPECT_EQ(CT_close(reader), 0);
  ExpectTraceLines(file.Lines(),
                   {R"(reader \d+ \+\d+ ms opened "FILECARD6")", R"(reader \d+ \+\d+ ms closed)"});
}

}  // namespace
}  // namespace talven::testing

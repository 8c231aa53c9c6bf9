// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// What a HID reader gives the line discipline (LineReader): reading and
// dropping reports, sending a command frame and taking its answer.
#include <algorithm>
#include <memory>
#include <new>

#include "platform/platform.h"
#include "trace/trace.h"
#include "transport/hid_reader.h"

namespace talven {

HidReader::Input HidReader::ReadStray(std::uint32_t waitMs, const char* failure) {
  const std::size_t payload = reportLengths_.input > 0 ? reportLengths_.input - 1u : 0;
  const std::unique_ptr<std::uint8_t[]> report(new (std::nothrow) std::uint8_t[payload + 1]);
  if (!report) return Input::kFailed;
  std::uint32_t count = 0;
  platform::Platform& system = platform::CurrentPlatform();
  const std::uint32_t start = system.TickMs();
  switch (ReadReportWithin(std::span(report.get(), payload), count, waitMs)) {
    case ReportRead::kNone: {
      // A read that gave up before its time is made up for, so that the
      // loops that wait for quiet never spin.
      const std::uint32_t waited = system.TickMs() - start;
      if (waited < waitMs) system.SleepMs(waitMs - waited);
      return Input::kNone;
    }
    case ReportRead::kFailed:
      return Input::kFailed;
    case ReportRead::kReport:
      break;
  }
  const auto bytes = std::span(report.get(), std::min<std::size_t>(count, payload));
  if (failure != nullptr) {
    trace::ExchangeFailed(TraceMark(), failure, bytes);
  } else {
    trace::InputDiscarded(TraceMark(), bytes);
  }
  return Input::kCame;
}

HidReader::Input HidReader::LookAtLine() {
  const Input input = ReadStray(0, nullptr);
  if (input == Input::kFailed) trace::Note(TraceMark(), "not sent: the device failed");
  return input;
}

FrameResult HidReader::SendCommand(std::span<const std::uint8_t> command, int channel) {
  const FrameResult sent = SendFrame(command, channel);
  if (sent == FrameResult::kCompleted) PauseAfterSending(command);
  return sent;
}

FrameResult HidReader::TakeAnswer(std::span<std::uint8_t> response,
                                  std::span<const std::uint8_t>& answer) {
  std::uint32_t count = 0;
  const FrameResult result = ReceiveFrame(response, count);
  if (result == FrameResult::kCompleted) {
    answer = response.first(std::min<std::size_t>(count, response.size()));
  }
  return result;
}

}  // namespace talven

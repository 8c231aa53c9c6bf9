// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// Carrying reader frames in HID reports.
//
// Output: the frame cut into chunks of OutputReportByteLength - 1 bytes, one
// chunk per report behind report ID 0, the last report zero-filled. Nothing
// else is added; the reader tells the end from the frame's length byte.
// Input: the first payload byte is the response length L; the first report
// carries P - 1 data bytes and each of floor(L / P) further reports P more,
// P being the payload of one report. Only the L data bytes are delivered.
#include <algorithm>
#include <array>
#include <memory>
#include <new>

#include "platform/platform.h"
#include "trace/trace.h"
#include "transport/hid_reader.h"

namespace talven {
namespace {

// A zero-filled buffer for one call; null when memory runs out.
std::unique_ptr<std::uint8_t[]> TakeBuffer(std::size_t size) {
  return std::unique_ptr<std::uint8_t[]>(new (std::nothrow) std::uint8_t[size]());
}

}  // namespace

bool HidReader::WriteRaw(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return false;
  // A report shorter than 2 bytes has no room for frame bytes.
  if (reportLengths_.output < 2) return false;
  const std::size_t chunk = reportLengths_.output - 1u;
  for (std::size_t offset = 0; offset < bytes.size(); offset += chunk) {
    // A write that fails leaves the rest of the frame unsent.
    if (!WriteReport(bytes.subspan(offset, std::min(chunk, bytes.size() - offset)))) return false;
  }
  return true;
}

bool HidReader::WriteReport(std::span<const std::uint8_t> chunk) {
  const std::size_t length = reportLengths_.output;
  if (chunk.empty() || length < 2 || chunk.size() > length - 1) return false;
  const auto report = TakeBuffer(length);
  if (!report) return false;
  report[0] = 0x00;  // report ID
  std::copy(chunk.begin(), chunk.end(), report.get() + 1);
  const platform::Status written = platform::CurrentPlatform().WriteHidReport(
      GetHandle(), std::span(report.get(), length), kReportWriteTimeoutMs);
  return written == platform::Status::kOk;
}

bool HidReader::ReadReport(std::span<std::uint8_t> destination, std::uint32_t& count) {
  const ReportRead read = ReadReportWithin(destination, count, kReportReadTimeoutMs);
  if (read == ReportRead::kNone) {
    trace::DeadlinePassed(TraceMark(), "no input report", kReportReadTimeoutMs);
  }
  return read == ReportRead::kReport;
}

HidReader::ReportRead HidReader::ReadReportWithin(std::span<std::uint8_t> destination,
                                                  std::uint32_t& count, std::uint32_t timeoutMs) {
  const std::size_t length = reportLengths_.input;
  if (length == 0 || destination.size() < length - 1) return ReportRead::kFailed;
  const auto report = TakeBuffer(length);
  if (!report) return ReportRead::kFailed;
  std::size_t got = 0;
  const platform::Status read = platform::CurrentPlatform().ReadHidReport(
      GetHandle(), std::span(report.get(), length), &got, timeoutMs);
  if (read == platform::Status::kTimedOut) return ReportRead::kNone;
  if (read != platform::Status::kOk || got == 0 || got > length) return ReportRead::kFailed;
  // Byte 0 is the report ID: never part of the payload, whatever its value.
  std::copy(report.get() + 1, report.get() + got, destination.begin());
  count = static_cast<std::uint32_t>(got - 1);
  return ReportRead::kReport;
}

bool HidReader::ReadRaw(std::span<std::uint8_t> buffer, std::uint32_t& delivered) {
  if (reportLengths_.input < 2) return false;  // no payload to carry a response
  const std::size_t payloadSize = reportLengths_.input - 1u;
  const auto payload = TakeBuffer(payloadSize);
  if (!payload) return false;
  const std::span<std::uint8_t> report(payload.get(), payloadSize);

  // One deadline for the whole answer, however many reports carry it.
  platform::Platform& system = platform::CurrentPlatform();
  const std::uint32_t start = system.TickMs();
  const auto readNext = [&](std::uint32_t& count) {
    const std::uint32_t elapsed = system.TickMs() - start;
    const std::uint32_t left = kReportReadTimeoutMs - std::min(elapsed, kReportReadTimeoutMs);
    const ReportRead read = ReadReportWithin(report, count, left);
    if (read == ReportRead::kNone) {
      trace::DeadlinePassed(TraceMark(), "no input report", kReportReadTimeoutMs);
    }
    return read == ReportRead::kReport;
  };

  std::uint32_t count = 0;
  if (!readNext(count) || count == 0) return false;
  const std::size_t responseLength = report[0];
  // Too small a buffer: only this first report has been read.
  if (buffer.size() < responseLength) return false;

  // Copies the data bytes of one report's payload; fill beyond L is left out.
  std::size_t position = 0;
  auto take = [&](std::span<const std::uint8_t> bytes) {
    const std::size_t n = std::min(bytes.size(), responseLength - position);
    std::copy_n(bytes.begin(), n, buffer.begin() + static_cast<std::ptrdiff_t>(position));
    position += n;
  };
  take(report.subspan(1, count - 1));
  for (std::size_t further = responseLength / payloadSize; further > 0; --further) {
    if (!readNext(count)) return false;
    take(report.first(count));
  }
  // Reports shorter than their declared length cannot have brought the whole
  // response: delivering L bytes would hand back stale buffer contents.
  if (position < responseLength) return false;
  delivered = static_cast<std::uint32_t>(responseLength);
  if (trace::On()) {
    // The answer as it came: its length byte, then its data.
    std::array<std::uint8_t, 256> frame;
    frame[0] = static_cast<std::uint8_t>(responseLength);
    std::copy_n(buffer.begin(), responseLength, frame.begin() + 1);
    trace::FrameReceived(TraceMark(), std::span(frame).first(responseLength + 1));
  }
  return true;
}

}  // namespace talven

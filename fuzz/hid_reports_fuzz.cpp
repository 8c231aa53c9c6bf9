// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// A HID reader's WriteRaw and ReadRaw, directly and under Transmit, on a
// device with arbitrary report lengths that sends arbitrary input reports (of
// any length, or whole response frames), with reads and writes that fail. A
// write is checked against the reports that went out, a read against the
// reports it took: a success delivers exactly the bytes after the length
// byte of their payloads, never stale buffer contents.
//
// Input: input and output report lengths (16 bits each, mod 300), then an
// operation count (1 byte, mod 16, plus 1) and per operation a kind byte:
//   0 an input report: a byte (bit 0: of the device's input length) or a
//     16-bit size mod 300, then its bytes;
//   1 a response frame: a size byte and its bytes, carried in reports;
//   2 WriteRaw: a 16-bit size mod 600 and the bytes;
//   3 ReadRaw: a 16-bit capacity mod 600 and a 32-bit delivered value;
//   4 a failure: a byte (bit 0: write, else read; bit 1: heal instead), a
//     status byte and a byte of successes before it (mod 4);
//   5 a TransmitCall.
#include <array>

#include "fuzz/fuzz_support.h"
#include "reader/usb_ids.h"
#include "tests/support/fake_hid_platform.h"
#include "tests/support/no_system_platform.h"
#include "transport/hid_models.h"

namespace talven::fuzz {
namespace {

using platform::Status;
using testing::FakeHidPlatform;
using testing::HidCall;

constexpr std::array<Status, 4> kStatuses = {Status::kFailed, Status::kTimedOut, Status::kHangUp,
                                             Status::kNoMemory};

void WriteRaw(Input& input, HidReader& reader, FakeHidPlatform& fake,
              FakeHidPlatform::Device& device) {
  const Bytes bytes = input.Take(input.U16() % 600);
  const std::size_t before = device.outputReports.size();
  const int faultsBefore = fake.FailedCalls();
  const bool written = reader.WriteRaw(bytes);
  const std::vector<Bytes> reports(
      device.outputReports.begin() + static_cast<std::ptrdiff_t>(before),
      device.outputReports.end());
  const std::size_t length = device.lengths.output;
  if (bytes.empty() || length < 2) {
    FUZZ_CHECK(!written && reports.empty());
    return;
  }
  // Whole reports behind report ID 0, carrying the bytes in order, zero-filled.
  Bytes payload;
  for (const Bytes& report : reports) {
    FUZZ_CHECK(report.size() == length && report[0] == 0x00);
    payload.insert(payload.end(), report.begin() + 1, report.end());
  }
  const std::size_t chunk = length - 1;
  if (written) {
    FUZZ_CHECK(reports.size() == (bytes.size() + chunk - 1) / chunk);
    FUZZ_CHECK(std::equal(bytes.begin(), bytes.end(), payload.begin()));
    FUZZ_CHECK(std::all_of(payload.begin() + static_cast<std::ptrdiff_t>(bytes.size()),
                           payload.end(), [](std::uint8_t b) { return b == 0; }));
  } else {
    FUZZ_CHECK(fake.FailedCalls() != faultsBefore);
    FUZZ_CHECK(payload.size() <= bytes.size() &&
               std::equal(payload.begin(), payload.end(), bytes.begin()));
  }
}

void ReadRaw(Input& input, HidReader& reader, FakeHidPlatform::Device& device) {
  GuardedBuffer buffer(input.U16() % 600);
  const std::uint32_t deliveredBefore = input.U32();
  std::uint32_t delivered = deliveredBefore;
  const std::size_t before = device.inputReportsRead.size();
  const bool read = reader.ReadRaw(buffer.Span(), delivered);
  FUZZ_CHECK(buffer.GuardsIntact());
  if (!read) {
    FUZZ_CHECK(delivered == deliveredBefore);
    return;
  }
  // The payloads of the reports it took, report IDs left out.
  Bytes payload;
  for (std::size_t i = before; i < device.inputReportsRead.size(); ++i) {
    const Bytes& report = device.inputReportsRead[i];
    FUZZ_CHECK(!report.empty() && report.size() <= device.lengths.input);
    payload.insert(payload.end(), report.begin() + 1, report.end());
  }
  FUZZ_CHECK(!payload.empty() && delivered == payload[0]);
  FUZZ_CHECK(delivered <= buffer.Capacity() && payload.size() >= 1 + delivered);
  // The first report and floor(L / P) more: none of the next response.
  const std::size_t reports = device.inputReportsRead.size() - before;
  FUZZ_CHECK(reports == 1 + delivered / (device.lengths.input - 1u));
  FUZZ_CHECK(std::equal(payload.begin() + 1, payload.begin() + 1 + delivered,
                        buffer.First(delivered).begin()));
}

void Run(Input& input) {
  testing::NoSystemPlatform system;
  FakeHidPlatform fake(system);
  const platform::ScopedPlatformOverride override(fake);
  const platform::HidReportLengths lengths = {static_cast<std::uint16_t>(input.U16() % 300),
                                              static_cast<std::uint16_t>(input.U16() % 300)};
  FakeHidPlatform::Device& device =
      fake.AddDevice(usb::kReaderVendorId, usb::kTr750ProductId, lengths);
  device.answers = false;  // only what the input queues comes back

  {
    Tr750Reader reader;
    const ReaderHandle handle = reader.Open("TR750");
    FUZZ_CHECK(handle != 0);
    for (int operations = input.U8() % 16 + 1; operations > 0; --operations) {
      switch (input.U8() % 6) {
        case 0: {
          const std::uint8_t shape = input.U8();
          const std::size_t size = (shape & 1) != 0 ? lengths.input : input.U16() % 300;
          device.carrier.QueueInputReport(input.Take(size));
          break;
        }
        case 1:
          device.carrier.QueueResponseFrame(input.Take(input.U8()));
          break;
        case 2:
          WriteRaw(input, reader, fake, device);
          break;
        case 3:
          ReadRaw(input, reader, device);
          break;
        case 4: {
          const std::uint8_t which = input.U8();
          const HidCall call = (which & 1) != 0 ? HidCall::kWrite : HidCall::kRead;
          const Status status = kStatuses[input.U8() % kStatuses.size()];
          const int after = input.U8() % 4;
          if ((which & 2) != 0) {
            fake.Heal(call);
          } else {
            fake.Fail(call, status, after);
          }
          break;
        }
        default:
          TransmitCall::From(input).Make(reader);
      }
    }
    FUZZ_CHECK(reader.Close());
    FUZZ_CHECK(fake.OpenDevices() == 0 && !device.open);
  }
  FUZZ_CHECK(fake.StrayHandles() == 0);
  FUZZ_CHECK(system.Reached() == 0);
}

}  // namespace
}  // namespace talven::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  talven::fuzz::Input input(data, size);
  talven::fuzz::Run(input);
  return 0;
}

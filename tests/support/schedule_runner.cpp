// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
#include "tests/support/schedule_runner.h"

#include <array>
#include <optional>
#include <string>

#include "platform/platform.h"
#include "reader/usb_ids.h"
#include "talvenreader.h"
#include "tests/support/faulty_device.h"
#include "tests/support/no_system_platform.h"
#include "tests/support/scripted_serial_port.h"
#include "tests/support/timed_hid_device.h"

namespace talven::testing::faultsim {
namespace {

// CT_open is given one of these as the reader name; the scripted port opens under any name, and
// each bench returns its own from ReaderName.
constexpr const char* kSerialName = "COM7";
constexpr const char* kHidName = "TR750";

// Where the device lives: the platform in force, its clock, plugging the
// device in again, and what must be given back at the end.
class Bench {
 public:
  virtual ~Bench() = default;
  // Milliseconds of the bench's virtual clock since its start; pauses only move this clock on, and
  // call times, writes and unplugging are all measured on it.
  virtual std::uint32_t Now() = 0;
  virtual void Pause(std::uint32_t ms) = 0;
  virtual void Replug() = 0;
  virtual const char* ReaderName() const = 0;
  virtual FaultyCardDevice& Device() = 0;
  virtual void CheckGivenBack(RunLog& log) = 0;
};

class SerialBench final : public Bench {
 public:
  SerialBench(const Schedule& schedule, RunLog& log)
      : port_({}, schedule.startTick, system_), line_(port_), device_(schedule, line_, log) {
    port_.readLimit = schedule.readLimit;
    port_.waitLimitMs = schedule.waitLimitMs;
    // The answerer hands each written frame to the faulty device and returns no bytes, so the port
    // itself never queues an answer; a delay of 0 applies only to answers that are not empty.
    port_.AnswerWith(
        [this](std::span<const std::uint8_t> frame) {
          device_.OnFrame(frame);
          return ScriptedSerialPort::Bytes{};
        },
        0);
  }
  std::uint32_t Now() override { return port_.Elapsed(); }
  void Pause(std::uint32_t ms) override { port_.SleepMs(ms); }
  void Replug() override { port_.Replug(); }
  const char* ReaderName() const override { return kSerialName; }
  FaultyCardDevice& Device() override { return device_; }
  // Runs after the final CT_close, so the port must be closed by then, no call may have used a
  // handle that was not the open port, and no platform call may have passed the fake to the inner
  // NoSystemPlatform.
  void CheckGivenBack(RunLog& log) override {
    if (port_.IsOpen()) log.harnessErrors.push_back("the port was left open");
    if (port_.StrayHandles() != 0) log.harnessErrors.push_back("calls on a handle not open");
    if (system_.Reached() != 0)
      log.harnessErrors.push_back("reached the system: " + system_.FirstCall());
  }

 private:
  // Declaration order is construction order: system_ must exist before the port that forwards to
  // it, and the override is in force before line_ and device_ are built and until after they are
  // destroyed.
  NoSystemPlatform system_;
  ScriptedSerialPort port_;
  platform::ScopedPlatformOverride override_{port_};
  SerialDeviceLine line_;
  FaultyCardDevice device_;
};

class HidBench final : public Bench {
 public:
  HidBench(const Schedule& schedule, RunLog& log)
      : hid_({"timed-hid-device", usb::kReaderVendorId, usb::kTr750ProductId, std::nullopt},
             {schedule.inputReportLength, schedule.outputReportLength}, schedule.startTick,
             system_),
        line_(hid_),
        device_(schedule, line_, log) {
    // Unlike the serial bench, the frame callback returns nothing.
    hid_.OnFrame([this](std::span<const std::uint8_t> frame) { device_.OnFrame(frame); });
  }
  std::uint32_t Now() override { return hid_.Elapsed(); }
  void Pause(std::uint32_t ms) override { hid_.SleepMs(ms); }
  void Replug() override { hid_.Replug(); }
  const char* ReaderName() const override { return kHidName; }
  FaultyCardDevice& Device() override { return device_; }
  void CheckGivenBack(RunLog& log) override {
    if (hid_.DeviceOpen()) log.harnessErrors.push_back("the device was left open");
    if (hid_.StrayHandles() != 0) log.harnessErrors.push_back("calls on a handle not live");
    if (system_.Reached() != 0)
      log.harnessErrors.push_back("reached the system: " + system_.FirstCall());
  }

 private:
  NoSystemPlatform system_;
  TimedHidPlatform hid_;
  platform::ScopedPlatformOverride override_{hid_};
  HidDeviceLine line_;
  FaultyCardDevice device_;
};

// The application: its pauses and calls, reopening the reader where it
// means to and once the device is back after an unplugging.
void RunCalls(const Schedule& schedule, Bench& bench, RunLog& log) {
  FaultyCardDevice& device = bench.Device();
  // A handle of 0 means the open failed; the loop then reopens before the first call.
  ReaderHandle handle = CT_open(bench.ReaderName());
  if (handle == 0) log.harnessErrors.push_back("CT_open failed at the start");
  // Counts calls made while the device is unplugged, so that it is plugged in again only after
  // schedule.replugAfterCalls of them, or at once for a fault-free call.
  std::uint32_t callsWhileAway = 0;
  for (std::size_t i = 0; i < schedule.calls.size(); ++i) {
    const CallPlan& plan = schedule.calls[i];
    bench.Pause(plan.gapMs);
    CallRecord record;
    record.call = static_cast<int>(i);
    const bool away = device.Unplugged(bench.Now());
    // With replugAfterCalls of 2, the first two calls while away find 0 and 1 and run unplugged,
    // each raising the count; the third finds 2, replugs and reopens.
    const bool back = away && (callsWhileAway >= schedule.replugAfterCalls || plan.faultFree);
    if (plan.reopenBefore || back || handle == 0) {
      record.reopenedBefore = true;
      // A refused close is logged, but the handle is replaced by the new open all the same.
      if (handle != 0 && CT_close(handle) != TALVEN_CLOSE_OK) {
        log.harnessErrors.push_back("CT_close failed before call " + std::to_string(i));
      }
      if (back) {
        bench.Replug();
        device.Replug(bench.Now());
        callsWhileAway = 0;
      }
      // A failed reopen is recorded and the call still goes to ICC_tsi_api with handle 0.
      handle = CT_open(bench.ReaderName());
      record.openFailed = handle == 0;
    }
    // Counted after any replug, so the call that brought the device back adds nothing unless it is
    // still away.
    if (device.Unplugged(bench.Now())) ++callsWhileAway;

    const Bytes command = CommandOf(plan, static_cast<int>(i));
    std::array<std::uint8_t, 256> response{};
    // The buffer holds 256 bytes and at most 255 are offered; the library sets length to what it
    // wrote, which record.data then takes.
    std::uint8_t length = 255;
    // Writes and arrivals logged during the call are tied to it by this index; -1 marks the time
    // between calls.
    log.currentCall = static_cast<int>(i);
    record.startMs = bench.Now();
    record.status = ICC_tsi_api(handle, static_cast<std::uint32_t>(command.size()), command.data(),
                                &length, response.data());
    record.endMs = bench.Now();
    log.currentCall = -1;
    record.data.assign(response.begin(), response.begin() + length);
    // For example, sw1 0x90 and sw2 0x00 give 0x9000.
    record.expectedStatus = static_cast<std::uint32_t>(plan.sw1 << 8 | plan.sw2);
    record.expectedData = AnswerDataOf(plan, static_cast<int>(i));
    // The first write logged for this call; if it wrote nothing, firstWriteMs keeps its default.
    for (const WriteRecord& write : log.writes) {
      if (write.call == record.call) {
        record.firstWriteMs = write.atMs;
        break;
      }
    }
    log.calls.push_back(std::move(record));
  }
  if (handle != 0 && CT_close(handle) != TALVEN_CLOSE_OK) {
    log.harnessErrors.push_back("CT_close failed at the end");
  }
  bench.CheckGivenBack(log);
}

}  // namespace

// The bench holds the log by reference and is destroyed at the end of its branch, before the log
// is returned.
RunLog RunSchedule(const Schedule& schedule) {
  RunLog log;
  if (schedule.kind == LineKind::kSerial) {
    SerialBench bench(schedule, log);
    RunCalls(schedule, bench, log);
  } else {
    HidBench bench(schedule, log);
    RunCalls(schedule, bench, log);
  }
  return log;
}

}  // namespace talven::testing::faultsim

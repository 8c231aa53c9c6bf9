// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// The device of a fault schedule: a card reader with a card that answers
// every command frame with the answer the schedule gives the call the
// command names, and sends it as the answer's shape says (on time, late,
// split, echoed, followed by strays...). Everything it sends is written in
// the run's log with the times it arrives.
//
// A device sends one thing after another: the pieces of one frame are never
// interleaved with anything else. Something due inside a split answer goes
// after its last piece, and an answer that something else would cut into
// goes whole.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "tests/support/fault_schedule.h"
#include "tests/support/schedule_log.h"
#include "tests/support/scripted_serial_port.h"
#include "tests/support/timed_hid_device.h"

namespace talven::testing::faultsim {

// How what the device sends reaches the host.
class DeviceLine {
 public:
  virtual ~DeviceLine() = default;
  virtual std::uint32_t Now() = 0;
  // The smallest pieces a frame travels in: serial, its bytes; HID, its
  // input reports, the last one filled with `fill` over and over (zeros when
  // empty).
  virtual std::vector<Bytes> Cut(const Bytes& frame, const Bytes& fill) = 0;
  // Bytes that are no frame: serial, the bytes; HID, one report carrying
  // them, zero-filled (a zero-filled report for none).
  virtual std::vector<Bytes> Loose(const Bytes& bytes) = 0;
  // Pieces that arrive together, in order.
  virtual void Deliver(std::uint32_t atMs, const std::vector<Bytes>& pieces) = 0;
  // Gone from `atMs` on, after what was delivered for that time so far.
  virtual void Unplug(std::uint32_t atMs) = 0;
};

class SerialDeviceLine final : public DeviceLine {
 public:
  explicit SerialDeviceLine(ScriptedSerialPort& port) : port_(port) {}
  std::uint32_t Now() override { return port_.Elapsed(); }
  std::vector<Bytes> Cut(const Bytes& frame, const Bytes& fill) override;
  std::vector<Bytes> Loose(const Bytes& bytes) override { return Cut(bytes, {}); }
  void Deliver(std::uint32_t atMs, const std::vector<Bytes>& pieces) override;
  void Unplug(std::uint32_t atMs) override;

 private:
  ScriptedSerialPort& port_;
};

class HidDeviceLine final : public DeviceLine {
 public:
  explicit HidDeviceLine(TimedHidPlatform& hid) : hid_(hid) {}
  std::uint32_t Now() override { return hid_.Elapsed(); }
  std::vector<Bytes> Cut(const Bytes& frame, const Bytes& fill) override;
  std::vector<Bytes> Loose(const Bytes& bytes) override;
  void Deliver(std::uint32_t atMs, const std::vector<Bytes>& pieces) override;
  void Unplug(std::uint32_t atMs) override { hid_.Unplug(atMs); }

 private:
  TimedHidPlatform& hid_;
};

// When each thing the device sends can go, so that no frame's pieces are
// interleaved with anything else.
class OutputTimes {
 public:
  // The time for something in one piece wanted at `atMs`: outside every
  // split answer.
  std::uint32_t PlaceOne(std::uint32_t atMs);
  // Times for pieces wanted at `times` (ascending), moved together out of any
  // split answer; all at the first when anything else already goes between.
  std::vector<std::uint32_t> PlaceMany(std::vector<std::uint32_t> times);

 private:
  std::uint32_t OutsideSpans(std::uint32_t atMs) const;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> spans_;
  std::vector<std::uint32_t> placed_;
};

class FaultyCardDevice {
 public:
  FaultyCardDevice(const Schedule& schedule, DeviceLine& line, RunLog& log)
      : schedule_(schedule), line_(line), log_(log) {}

  // A command frame from the host, now.
  void OnFrame(std::span<const std::uint8_t> frame);
  bool Unplugged(std::uint32_t nowMs) const { return unplugAt_ && nowMs >= *unplugAt_; }
  // Plugged in again (the line has been told): a fresh device.
  void Replug(std::uint32_t nowMs);

 private:
  // The card: the answer frame (length, data, SW1 SW2) to a command frame.
  Bytes Answer(const Bytes& frame);
  Bytes Final(int call) const;
  // Sends `groups` wanted at `times` (one time per group) and logs them.
  std::vector<std::uint32_t> Emit(Emission kind, int write, bool late,
                                  std::vector<std::vector<Bytes>> groups,
                                  std::vector<std::uint32_t> times, const Bytes& bytes);
  void Unplug(std::uint32_t atMs);

  const Schedule& schedule_;
  DeviceLine& line_;
  RunLog& log_;
  OutputTimes times_;
  struct Pending {
    int call;
    int hopsLeft;
    std::uint8_t length;
  };
  std::optional<Pending> pending_;  // data waiting for GET RESPONSE
  Bytes lastAnswer_ = {0x02, 0x90, 0x00};
  std::optional<std::uint32_t> unplugAt_;
};

}  // namespace talven::testing::faultsim

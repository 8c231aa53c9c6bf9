// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// The device side of an emulated USB HID card reader: the project's simulated
// card reader behind a report carrier, served on the far end of the
// pseudo-terminal that umockdev gives the reader's hidraw node.
//
// A pty carries a byte stream, not reports. Output reports come from a host
// that writes whole reports of the descriptor's output length, so they are cut
// from the stream at that length. Input reports go out one write() each, of
// the input length without the report-ID byte (the device numbers no reports,
// so hidraw leaves the byte out); the backend reads exactly that length per
// read(), so each read() returns one whole report as hidraw's does.
//
// A test can make the device break the rule of one answer per command: a
// report nobody asked for, answers that come late, a report more behind each
// answer. The input reports go out in the order they were made, each at its
// time, as a device that works through one command after the other sends them.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "sim/hid_report_carrier.h"
#include "sim/simulated_card_reader.h"

namespace talven::testing {

class EmulatedReaderDevice {
 public:
  // Takes the pty's device end; serves it on a thread of its own until
  // Disconnect or destruction.
  explicit EmulatedReaderDevice(int deviceEnd);
  ~EmulatedReaderDevice();
  EmulatedReaderDevice(const EmulatedReaderDevice&) = delete;
  EmulatedReaderDevice& operator=(const EmulatedReaderDevice&) = delete;

  // Pulls the device: stops serving and closes the device end, which the
  // host sees as a hang-up (poll: POLLHUP, read: EIO or 0, write: EIO).
  void Disconnect();

  // From now on, sends at most `reports` more input reports and keeps the
  // rest back, as a device pulled in the middle of an answer would.
  void SendAtMost(std::size_t reports);
  // Waits, up to `limit`, until an input report is being kept back.
  bool WaitUntilHoldingBack(std::chrono::milliseconds limit);

  // Sends one input report now that answers no command: `payload` (without
  // the report ID), zero-filled to the report's length. 02 90 00 reads as an
  // answer 90 00.
  void SendUnasked(std::vector<std::uint8_t> payload);
  // The answers to the next `commands` commands each go out `delay` after
  // their command came (none earlier than the answer before it).
  void AnswerLate(std::chrono::milliseconds delay, std::size_t commands = 1);
  // Sends one more input report, all zeros, right behind every answer.
  void SendZeroReportBehindEachAnswer(bool on);

  // The pty's terminal side ("/dev/pts/N"), which the node links to.
  const std::string& TerminalName() const { return terminalName_; }

  // Every command frame the simulated reader received, in order.
  std::vector<std::vector<std::uint8_t>> Frames() const;

 private:
  void Serve();
  using Clock = std::chrono::steady_clock;
  struct Outgoing {
    Clock::time_point due;
    std::vector<std::uint8_t> report;  // report ID first
  };

  void TakeOutput(const std::uint8_t* bytes, std::size_t count);
  // Moves the answer's reports from the carrier to the outgoing queue.
  void ScheduleAnswer();
  void Schedule(std::vector<std::uint8_t> report, Clock::time_point due);
  // Sends the outgoing reports that are due; the time the next one is due.
  std::optional<Clock::time_point> SendInput();
  void Stop();

  int fd_;
  std::string terminalName_;
  int hold_ = -1;  // our own descriptor of the terminal side, see the constructor
  int wake_ = -1;  // an eventfd that stops the thread
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  sim::SimulatedCardReader reader_;
  sim::HidReportCarrier carrier_;
  std::vector<std::uint8_t> outputBytes_;  // a report not yet whole
  std::deque<Outgoing> outgoing_;
  std::optional<std::size_t> sendBudget_;
  bool holdingBack_ = false;
  std::chrono::milliseconds lateBy_{0};
  std::size_t lateAnswers_ = 0;  // answers still to send late
  bool zeroReportBehind_ = false;
  std::thread thread_;
};

}  // namespace talven::testing

// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// A simulated card reader on a serial line: a pseudo-terminal whose far
// (slave) end behaves as a card reader's serial port.
//
// The server opens the pseudo-terminal, serves a SimulatedCardReader on its
// master side on a thread of its own and gives the slave's device path, which
// a program opens as it would a serial port (CT_open("/dev/pts/3")). Command
// frames are collected from the byte stream; each one gets its response frame
// back on the line, as the simulated reader answers it, unless a LineScript
// changes how (silence, delays, batches, surplus or missing bytes, hang-up).
//
//   talven::sim::PtyReaderServer server;             // serving from here on
//   ReaderHandle reader = CT_open(server.DevicePath().c_str());
//
// The server keeps the slave end open itself, so the line stays up between a
// program's close and its next open. Destroying the server stops the thread
// and closes the line.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "sim/line_answer.h"
#include "sim/simulated_card_reader.h"
#include "sync/mutex.h"

namespace talven::sim {

class PtyReaderServer {
 public:
  struct Options {
    // The card in the simulated reader (its ATR, whether it is present).
    CardOptions card;
    // Silence before every answer, as a slow reader keeps.
    std::uint32_t answerDelayMs = 0;
    // Sees every command frame as it arrives, on the server's thread.
    std::function<void(std::span<const std::uint8_t> frame)> trace;
    // May change how each answer goes out (see LineAnswer).
    LineScript script;
  };

  // Opens the pseudo-terminal (its line raw, no echo) and starts serving.
  // Throws std::system_error when the system has no pseudo-terminal to give.
  PtyReaderServer();
  explicit PtyReaderServer(Options options);
  ~PtyReaderServer();
  PtyReaderServer(const PtyReaderServer&) = delete;
  PtyReaderServer& operator=(const PtyReaderServer&) = delete;

  // The device path of the line's far end, such as "/dev/pts/3".
  const std::string& DevicePath() const { return devicePath_; }

  // Every command frame received so far, in order.
  std::vector<std::vector<std::uint8_t>> Frames() const EXCLUDES(mutex_);

  // Number of command frames whose answer has gone out completely (a silent
  // answer counts once its delay has passed).
  std::size_t AnswersSent() const EXCLUDES(mutex_);
  // Waits until at least `count` answers have gone out; false on time-out.
  bool WaitForAnswers(std::size_t count, std::chrono::milliseconds timeout) const EXCLUDES(mutex_);

 private:
  void Serve() EXCLUDES(mutex_);
  // False when the server is stopping. Takes the lock only around the
  // simulated reader and the count, never across the line's I/O.
  bool Answer(std::span<const std::uint8_t> frame) EXCLUDES(mutex_);
  bool Deliver(const LineAnswer& answer);
  bool WriteAll(std::span<const std::uint8_t> bytes);
  // Waits until the program on the line has read everything written so far.
  bool AwaitTaken();
  // Sleeps, or returns false at once when the server is stopping.
  bool Pause(std::uint32_t ms);
  void CloseLine();

  Options options_;
  int master_ = -1;
  int slave_ = -1;
  int wakeRead_ = -1;
  int wakeWrite_ = -1;
  std::string devicePath_;

  // Guards the simulated reader (used on the server's thread; Frames() reads
  // it) and the count of answers; takes no other lock.
  mutable sync::Mutex mutex_;
  mutable sync::CondVar answered_;  // answersSent_ grew
  SimulatedCardReader reader_ GUARDED_BY(mutex_);
  std::size_t answersSent_ GUARDED_BY(mutex_) = 0;

  std::thread thread_;
};

}  // namespace talven::sim

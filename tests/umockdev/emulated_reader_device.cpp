// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
#include "tests/umockdev/emulated_reader_device.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/eventfd.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "sim/hid_report_descriptor.h"

namespace talven::testing {

// carrier_ is built on reader_, so reader_ must stay declared before carrier_ in the class;
// members are constructed in declaration order.
EmulatedReaderDevice::EmulatedReaderDevice(int deviceEnd)
    : fd_(deviceEnd),
      carrier_(reader_, sim::kReaderInputReportLength, sim::kReaderOutputReportLength) {
  // Programs that the tests start must not hold the device end, or closing it
  // here would not unplug the device.
  ::fcntl(fd_, F_SETFD, FD_CLOEXEC);
  // Report bytes pass unchanged: no echo, no line editing, no CR/LF mapping.
  termios mode{};
  // If the descriptor is no terminal, tcgetattr fails and the mode stays as it was.
  if (::tcgetattr(fd_, &mode) == 0) {
    ::cfmakeraw(&mode);
    ::tcsetattr(fd_, TCSANOW, &mode);
  }
  // A pty's device end reports a hang-up while no terminal side is open:
  // before the host opens the node and after it closes it. Holding one open
  // here keeps poll() quiet until the device is pulled.
  if (const char* terminal = ::ptsname(fd_)) {
    terminalName_ = terminal;
    // When this open fails, hold_ stays -1 and Disconnect skips it.
    hold_ = ::open(terminal, O_RDWR | O_NOCTTY | O_CLOEXEC);
  }
  wake_ = ::eventfd(0, EFD_CLOEXEC);
  // The thread starts only after fd_, hold_ and wake_ are set, since Serve polls fd_ and wake_
  // from its first pass.
  thread_ = std::thread([this] { Serve(); });
}

EmulatedReaderDevice::~EmulatedReaderDevice() {
  Disconnect();
}

void EmulatedReaderDevice::Stop() {
  // Disconnect and then the destructor both reach here; the second call finds no joinable thread
  // and returns.
  if (!thread_.joinable()) return;
  const std::uint64_t one = 1;
  // Adding 1 to the eventfd makes it readable, and Serve returns on any event on wake_.
  [[maybe_unused]] const ssize_t written = ::write(wake_, &one, sizeof one);
  thread_.join();
}

void EmulatedReaderDevice::Disconnect() {
  Stop();
  // Each descriptor is set to -1 after closing, so a second Disconnect closes nothing twice.
  for (int* fd : {&fd_, &hold_, &wake_}) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
  }
}

void EmulatedReaderDevice::SendAtMost(std::size_t reports) {
  std::lock_guard lock(mutex_);
  // This replaces any earlier budget and leaves holdingBack_ as it is; SendAtMost(0) keeps back
  // the very next due report.
  sendBudget_ = reports;
}

bool EmulatedReaderDevice::WaitUntilHoldingBack(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  // Returns false when `limit` passes with nothing held back.
  return changed_.wait_for(lock, limit, [this] { return holdingBack_; });
}

std::vector<std::vector<std::uint8_t>> EmulatedReaderDevice::Frames() const {
  std::lock_guard lock(mutex_);
  return reader_.Frames();
}

void EmulatedReaderDevice::SendUnasked(std::vector<std::uint8_t> payload) {
  std::vector<std::uint8_t> report(sim::kReaderInputReportLength, 0x00);
  // The payload starts after the ID byte and is cut to length minus one; {02 90 00} fills bytes 1
  // to 3.
  std::copy_n(payload.begin(), std::min(payload.size(), report.size() - 1), report.begin() + 1);
  std::lock_guard lock(mutex_);
  Schedule(std::move(report), Clock::now());
  // This runs on the test's thread, under the mutex, and writes to fd_ only if nothing queued
  // before it is still due later.
  SendInput();
}

void EmulatedReaderDevice::AnswerLate(std::chrono::milliseconds delay, std::size_t commands) {
  std::lock_guard lock(mutex_);
  lateBy_ = delay;
  lateAnswers_ = commands;
}

void EmulatedReaderDevice::SendZeroReportBehindEachAnswer(bool on) {
  std::lock_guard lock(mutex_);
  zeroReportBehind_ = on;
}

void EmulatedReaderDevice::Serve() {
  std::array<std::uint8_t, 512> bytes;
  std::optional<Clock::time_point> next;
  for (;;) {
    int timeout = -1;
    if (next) {
      // Rounding up keeps poll from waking just before the due time and spinning; a time already
      // past gives a zero timeout.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(*next - Clock::now());
      timeout = static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
    }
    std::array<pollfd, 2> waiting = {{{fd_, POLLIN, 0}, {wake_, POLLIN, 0}}};
    const int ready = ::poll(waiting.data(), waiting.size(), timeout);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // A timeout means the front report has come due.
    if (ready == 0) {
      std::lock_guard lock(mutex_);
      next = SendInput();
      continue;
    }
    // A stop request wins over any pending output bytes.
    if (waiting[1].revents != 0) return;
    if ((waiting[0].revents & POLLIN) == 0) return;  // nothing can come any more
    const ssize_t n = ::read(fd_, bytes.data(), bytes.size());
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return;
    std::lock_guard lock(mutex_);
    TakeOutput(bytes.data(), static_cast<std::size_t>(n));
    next = SendInput();
  }
}

void EmulatedReaderDevice::TakeOutput(const std::uint8_t* bytes, std::size_t count) {
  outputBytes_.insert(outputBytes_.end(), bytes, bytes + count);
  constexpr std::size_t kLength = sim::kReaderOutputReportLength;
  std::size_t at = 0;
  // With output length L and 2.5·L bytes buffered, two reports go to the carrier and half a report
  // stays.
  for (; outputBytes_.size() - at >= kLength; at += kLength) {
    carrier_.WriteOutputReport(std::span(outputBytes_).subspan(at, kLength));
    ScheduleAnswer();
  }
  outputBytes_.erase(outputBytes_.begin(), outputBytes_.begin() + static_cast<std::ptrdiff_t>(at));
}

void EmulatedReaderDevice::ScheduleAnswer() {
  if (carrier_.InputReportsWaiting() == 0) return;  // the command is not whole yet
  Clock::time_point due = Clock::now();
  // A late answer's delay counts from when its command came whole, not from when its first report
  // arrived.
  if (lateAnswers_ > 0) {
    --lateAnswers_;
    due += lateBy_;
  }
  std::vector<std::uint8_t> report;
  while (carrier_.ReadInputReport(report)) Schedule(std::move(report), due);
  if (zeroReportBehind_) {
    Schedule(std::vector<std::uint8_t>(sim::kReaderInputReportLength, 0x00), due);
  }
}

void EmulatedReaderDevice::Schedule(std::vector<std::uint8_t> report, Clock::time_point due) {
  // Nothing overtakes what was made before it.
  if (!outgoing_.empty()) due = std::max(due, outgoing_.back().due);
  outgoing_.push_back({due, std::move(report)});
}

std::optional<EmulatedReaderDevice::Clock::time_point> EmulatedReaderDevice::SendInput() {
  const Clock::time_point now = Clock::now();
  while (!outgoing_.empty()) {
    if (outgoing_.front().due > now) return outgoing_.front().due;
    // With the budget at zero, nothing more is sent and the reports stay queued; returning no time
    // makes Serve poll without a timeout.
    if (sendBudget_ && *sendBudget_ == 0) {
      holdingBack_ = true;
      changed_.notify_all();
      return std::nullopt;
    }
    if (sendBudget_) --*sendBudget_;
    const std::vector<std::uint8_t> report = std::move(outgoing_.front().report);
    outgoing_.pop_front();
    // Without report IDs hidraw hands over the report without its ID byte.
    const std::uint8_t* at = report.data() + 1;
    // A report of only its ID byte would leave nothing to write here.
    std::size_t left = report.size() - 1;
    while (left > 0) {
      const ssize_t n = ::write(fd_, at, left);
      if (n < 0 && errno == EINTR) continue;
      // On a failed or empty write the rest of this report is dropped and the queue waits for the
      // next call.
      if (n <= 0) return std::nullopt;
      at += n;
      left -= static_cast<std::size_t>(n);
    }
  }
  return std::nullopt;
}

}  // namespace talven::testing

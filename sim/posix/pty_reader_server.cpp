// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
#include "sim/posix/pty_reader_server.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <system_error>

namespace talven::sim {
namespace {

[[noreturn]] void ThrowErrno(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

void CloseIfOpen(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// How long the server waits for the program on the line to read what it was
// sent before it goes on regardless.
constexpr std::uint32_t kTakeLimitMs = 3000;
// Bytes written to the master reach the slave's queue a moment later.
constexpr std::uint32_t kSettleMs = 2;

}  // namespace

PtyReaderServer::PtyReaderServer() : PtyReaderServer(Options{}) {}

PtyReaderServer::PtyReaderServer(Options options)
    : options_(std::move(options)), reader_(options_.card) {
  termios raw{};
  ::cfmakeraw(&raw);
  raw.c_cflag |= CREAD | CLOCAL;
  ::cfsetspeed(&raw, B38400);  // what a terminal starts with; a program sets its own
  if (::openpty(&master_, &slave_, nullptr, &raw, nullptr) != 0) ThrowErrno("openpty");
  std::array<char, 128> name{};
  int fds[2];
  if (::fcntl(master_, F_SETFD, FD_CLOEXEC) != 0 || ::fcntl(slave_, F_SETFD, FD_CLOEXEC) != 0 ||
      ::ptsname_r(master_, name.data(), name.size()) != 0 || ::pipe2(fds, O_CLOEXEC) != 0) {
    const int error = errno;
    CloseLine();
    errno = error;
    ThrowErrno("pseudo-terminal");
  }
  devicePath_ = name.data();
  wakeRead_ = fds[0];
  wakeWrite_ = fds[1];
  thread_ = std::thread([this] { Serve(); });
}

PtyReaderServer::~PtyReaderServer() {
  const char stop = 's';
  while (::write(wakeWrite_, &stop, 1) < 0 && errno == EINTR) {
  }
  thread_.join();
  CloseLine();
  CloseIfOpen(wakeRead_);
  CloseIfOpen(wakeWrite_);
}

std::vector<std::vector<std::uint8_t>> PtyReaderServer::Frames() const {
  sync::MutexLock lock(mutex_);
  return reader_.Frames();
}

std::size_t PtyReaderServer::AnswersSent() const {
  sync::MutexLock lock(mutex_);
  return answersSent_;
}

bool PtyReaderServer::WaitForAnswers(std::size_t count, std::chrono::milliseconds timeout) const {
  sync::MutexLock lock(mutex_);
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (answersSent_ < count) {
    if (!answered_.WaitUntil(mutex_, deadline)) return answersSent_ >= count;
  }
  return true;
}

void PtyReaderServer::Serve() {
  FrameAssembler assembler;
  std::array<std::uint8_t, 512> buffer;
  for (;;) {
    std::array<pollfd, 2> fds = {{{wakeRead_, POLLIN, 0}, {master_, POLLIN, 0}}};
    // After a hang-up only the stop request is left to wait for.
    const nfds_t count = master_ >= 0 ? 2 : 1;
    if (::poll(fds.data(), count, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[0].revents != 0) return;
    if (count < 2 || fds[1].revents == 0) continue;
    const ssize_t n = ::read(master_, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // The slave end is held open here, so this is not the program leaving.
      if (!Pause(10)) return;
      continue;
    }
    assembler.Feed(std::span(buffer).first(static_cast<std::size_t>(n)));
    std::vector<std::uint8_t> frame;
    while (master_ >= 0 && assembler.Next(frame)) {
      if (!Answer(frame)) return;
    }
  }
}

bool PtyReaderServer::Answer(std::span<const std::uint8_t> frame) {
  if (options_.trace) options_.trace(frame);
  LineAnswer answer;
  std::size_t index = 0;
  {
    sync::MutexLock lock(mutex_);
    index = reader_.Frames().size();
    answer.bytes = reader_.HandleFrame(frame);
  }
  answer.delayMs = options_.answerDelayMs;
  if (options_.script) options_.script(index, frame, answer);
  if (!Deliver(answer)) return false;
  {
    sync::MutexLock lock(mutex_);
    ++answersSent_;
  }
  answered_.NotifyAll();
  return true;
}

bool PtyReaderServer::Deliver(const LineAnswer& answer) {
  if (!Pause(answer.delayMs)) return false;
  std::span<const std::uint8_t> rest(answer.bytes);
  const std::size_t batch = answer.batchSize == 0 ? rest.size() : answer.batchSize;
  while (!rest.empty()) {
    const std::size_t now = std::min(batch, rest.size());
    if (!WriteAll(rest.first(now))) return true;  // the line is gone; nothing more to send
    rest = rest.subspan(now);
    // The gap first: it also gives the batch time to reach the slave's queue,
    // where AwaitTaken can see it.
    if (!rest.empty() && !(Pause(answer.batchGapMs) && AwaitTaken())) return false;
  }
  if (answer.hangUp) {
    if (!AwaitTaken()) return false;
    CloseLine();
  }
  return true;
}

bool PtyReaderServer::WriteAll(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(master_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return true;
}

bool PtyReaderServer::AwaitTaken() {
  if (!Pause(kSettleMs)) return false;
  for (std::uint32_t waited = 0; waited < kTakeLimitMs; ++waited) {
    int waiting = 0;
    if (::ioctl(slave_, FIONREAD, &waiting) != 0 || waiting == 0) return true;
    if (!Pause(1)) return false;
  }
  return true;
}

bool PtyReaderServer::Pause(std::uint32_t ms) {
  pollfd wake{wakeRead_, POLLIN, 0};
  for (;;) {
    const int result = ::poll(&wake, 1, static_cast<int>(ms));
    if (result < 0 && errno == EINTR) continue;  // restarts the whole pause; good enough here
    return result == 0;
  }
}

void PtyReaderServer::CloseLine() {
  // Closing the master hangs up every open descriptor of the slave end.
  CloseIfOpen(master_);
  CloseIfOpen(slave_);
}

}  // namespace talven::sim

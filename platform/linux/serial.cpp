// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// Serial ports through termios, and line errors from the counters that
// Linux serial drivers keep (TIOCGICOUNT).
//
// A port is held exclusively twice over: TIOCEXCL refuses further opens by
// anyone without CAP_SYS_ADMIN, and an flock() on the open file refuses
// everyone who asks for the lock, root included. CloseDevice gives the claim
// up again (devices.cpp).
#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <new>
#include <string>

#include "platform/linux/system_state.h"
#include "platform/posix/posix_support.h"
#include "sync/mutex.h"

namespace talven::platform {
namespace {

using posix::FromErrno;
using posix::ToFd;

bool ReadLineErrorCounts(int fd, linux_os::LineErrorCounts* counts) {
  serial_icounter_struct icount{};
  if (::ioctl(fd, TIOCGICOUNT, &icount) != 0) return false;  // not every driver counts
  *counts = {icount.frame, icount.overrun, icount.parity, icount.brk, icount.buf_overrun};
  return true;
}

// Raw 8-bit bytes at 9600 baud, 8N1, no flow control, modem lines ignored;
// a read returns what is waiting at once (VMIN = VTIME = 0).
void MakeRaw(termios& settings) {
  ::cfmakeraw(&settings);
  settings.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK | IGNPAR | PARMRK);
  settings.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
  settings.c_cflag |= CS8 | CREAD | CLOCAL;
  settings.c_cc[VMIN] = 0;
  settings.c_cc[VTIME] = 0;
  ::cfsetispeed(&settings, B9600);
  ::cfsetospeed(&settings, B9600);
}

// An open that has not yet succeeded: closes the descriptor, and gives up the
// exclusive claim if this open made it.
class PendingPort {
 public:
  explicit PendingPort(int fd) : fd_(fd) {}
  ~PendingPort() {
    if (fd_ < 0) return;
    if (claimed_) ::ioctl(fd_, TIOCNXCL);
    ::close(fd_);
  }
  PendingPort(const PendingPort&) = delete;
  PendingPort& operator=(const PendingPort&) = delete;
  void Claimed() { claimed_ = true; }
  int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
  bool claimed_ = false;
};

Status LastError(const char* call) {
  return FromErrno(errno, call);
}

}  // namespace

void linux_os::LineErrorBook::Register(int fd) {
  LineErrorCounts now;
  const bool counted = ReadLineErrorCounts(fd, &now);
  sync::MutexLock lock(mutex_);
  if (counted) {
    seen_[fd] = now;
  } else {
    seen_.erase(fd);
  }
}

void linux_os::LineErrorBook::Move(int from, int to) {
  sync::MutexLock lock(mutex_);
  const auto entry = seen_.find(from);
  if (entry == seen_.end()) return;
  seen_.insert_or_assign(to, entry->second);
  seen_.erase(from);
}

bool linux_os::LineErrorBook::ErrorsSinceLastLook(int fd) {
  {
    sync::MutexLock lock(mutex_);
    if (!seen_.contains(fd)) return false;
  }
  // Asked outside the lock, which every serial port's poll takes.
  LineErrorCounts now;
  if (!ReadLineErrorCounts(fd, &now)) return false;
  sync::MutexLock lock(mutex_);
  const auto entry = seen_.find(fd);
  if (entry == seen_.end() || entry->second == now) return false;
  entry->second = now;
  return true;
}

Status SystemPlatform::OpenSerialPort(const char* name, DeviceHandle* port) {
  if (name == nullptr || port == nullptr) return Status::kFailed;
  // O_NONBLOCK: a modem port would otherwise wait for carrier in open().
  const int fd = posix::OpenDescriptor(name, O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return LastError("open");
  PendingPort pending(fd);
  // Held by another open file: EWOULDBLOCK, taken as busy (and traced).
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return LastError("flock");
  if (::ioctl(fd, TIOCEXCL) != 0) return LastError("ioctl(TIOCEXCL)");
  pending.Claimed();

  termios settings{};
  if (::tcgetattr(fd, &settings) != 0) return LastError("tcgetattr");
  MakeRaw(settings);
  if (::tcsetattr(fd, TCSANOW, &settings) != 0) return LastError("tcsetattr");
  // The descriptor stays non-blocking: a write that the line does not take
  // waits in poll() with a limit instead of in write() for ever, and a read
  // returns what is waiting at once.
  state_->lineErrors.Register(fd);
  *port = posix::ToHandle(pending.Release());
  return Status::kOk;
}

// The device number of a terminal (any character device): every link and
// path to the node, and every node of that number, reach the one port. Any
// other entry by its file. stat() follows links and opens nothing.
std::string SystemPlatform::SerialPortKey(const char* name) {
  try {
    struct stat node {};
    if (name == nullptr) return {};
    if (::stat(name, &node) != 0) return name;
    if (S_ISCHR(node.st_mode)) {
      return "char " + std::to_string(major(node.st_rdev)) + ":" +
             std::to_string(minor(node.st_rdev));
    }
    return "file " + std::to_string(node.st_dev) + ":" + std::to_string(node.st_ino);
  } catch (const std::bad_alloc&) {
    return {};
  }
}

Status SystemPlatform::WriteSerial(DeviceHandle port, std::span<const std::uint8_t> bytes) {
  using Clock = std::chrono::steady_clock;
  const int fd = ToFd(port);
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kSerialWriteLimitMs);
  const auto msLeft = [&] {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    return static_cast<int>(std::max<std::int64_t>(left.count(), 0));
  };
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n >= 0) {
      written += static_cast<std::size_t>(n);
      continue;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return LastError("write");
    // The output queue is full: wait for room.
    const int left = msLeft();
    if (left == 0) return Status::kTimedOut;
    pollfd line{fd, POLLOUT, 0};
    if (::poll(&line, 1, left) < 0 && errno != EINTR) return LastError("poll");
    if ((line.revents & (POLLHUP | POLLERR)) != 0) return Status::kHangUp;
  }
  // The answer's deadline runs from the end of the write: wait until the
  // bytes are on the line, as a synchronous write to a Windows port does.
  // tcdrain() has no limit, so the output queue is watched instead.
  for (;;) {
    int queued = 0;
    if (::ioctl(fd, TIOCOUTQ, &queued) != 0) return LastError("ioctl(TIOCOUTQ)");
    if (queued <= 0) return Status::kOk;
    if (msLeft() == 0) return Status::kTimedOut;
    const timespec pause{0, 1000000};  // 1 ms, about one character at 9600 baud
    ::nanosleep(&pause, nullptr);
  }
}

Status SystemPlatform::ReadSerial(DeviceHandle port, std::span<std::uint8_t> buffer,
                                  std::size_t* count) {
  for (;;) {
    const ssize_t n = ::read(ToFd(port), buffer.data(), buffer.size());
    if (n >= 0) {
      *count = static_cast<std::size_t>(n);
      return Status::kOk;
    }
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      *count = 0;
      return Status::kOk;
    }
    if (errno != EINTR) return LastError("read");
  }
}

Status SystemPlatform::PollSerial(DeviceHandle port, SerialPortState* state) {
  const int fd = ToFd(port);
  int waiting = 0;
  // A hung-up terminal answers EIO here, which reads as kHangUp.
  if (::ioctl(fd, FIONREAD, &waiting) != 0) return LastError("ioctl(FIONREAD)");
  if (waiting == 0) {
    pollfd line{fd, POLLIN, 0};
    if (::poll(&line, 1, 0) > 0 && (line.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
      return (line.revents & POLLNVAL) != 0 ? Status::kFailed : Status::kHangUp;
    }
  }
  state->line_error = state_->lineErrors.ErrorsSinceLastLook(fd);
  state->bytes_waiting = static_cast<std::uint32_t>(waiting);
  return Status::kOk;
}

Status SystemPlatform::WaitSerialInput(DeviceHandle port, std::uint32_t timeout_ms) {
  pollfd line{ToFd(port), POLLIN, 0};
  const int timeout = static_cast<int>(std::min<std::uint32_t>(timeout_ms, 1u << 30));
  if (::poll(&line, 1, timeout) < 0 && errno != EINTR) return LastError("poll");
  return Status::kOk;
}

}  // namespace talven::platform

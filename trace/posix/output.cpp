// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
#include "trace/output.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <optional>

namespace talven::trace {

namespace {

// One signal blocked on this thread for one write, and the one that write
// raised taken back, so that it never ends the program nor reaches its
// handler: SIGPIPE for standard error whose reader left, SIGXFSZ for a trace
// file at the process's file size limit. The program's dispositions and,
// after the write, its signal mask stay as they were; a signal of that kind
// that was pending already is left pending (ours cannot be told from it).
class SignalHold {
 public:
  explicit SignalHold(int signal) {
    ::sigemptyset(&held_);
    ::sigaddset(&held_, signal);
    ::pthread_sigmask(SIG_BLOCK, &held_, &previous_);
    sigset_t pending;
    ::sigemptyset(&pending);
    pendingBefore_ = ::sigpending(&pending) == 0 && ::sigismember(&pending, signal) == 1;
  }
  ~SignalHold() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  SignalHold(const SignalHold&) = delete;
  SignalHold& operator=(const SignalHold&) = delete;

  // After a write that failed in the way that raises the signal at this
  // thread (EPIPE, EFBIG).
  void TakeBackRaised() {
    if (pendingBefore_) return;
    const timespec now{};
    while (::sigtimedwait(&held_, nullptr, &now) == -1 && errno == EINTR) {
    }
  }

 private:
  sigset_t held_;
  sigset_t previous_;
  bool pendingBefore_ = false;
};

// Standard error is the program's: a pipe, a terminal or a socket whose
// reader may have stopped reading or left, with flags that other processes
// share, so they stay as they are. A socket is sent to with MSG_DONTWAIT and
// MSG_NOSIGNAL. Anything else is written only while poll (with no wait) says
// it takes output: a pipe with room takes a line of up to PIPE_BUF bytes
// whole. Only another writer filling it between the poll and the write could
// still make that write wait.
bool WriteStandardError(std::span<const char> line) {
  while (!line.empty()) {
    const ssize_t sent =
        ::send(STDERR_FILENO, line.data(), line.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (sent < 0 && errno == ENOTSOCK) break;
    if (sent <= 0) return false;
    line = line.subspan(static_cast<std::size_t>(sent));
  }
  if (line.empty()) return true;

  SignalHold hold(SIGPIPE);
  while (!line.empty()) {
    pollfd ready{STDERR_FILENO, POLLOUT, 0};
    if (::poll(&ready, 1, 0) != 1 || (ready.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0 ||
        (ready.revents & POLLOUT) == 0) {
      return false;
    }
    const ssize_t n = ::write(STDERR_FILENO, line.data(), line.size());
    if (n <= 0) {
      if (n < 0 && errno == EPIPE) hold.TakeBackRaised();
      return false;
    }
    line = line.subspan(static_cast<std::size_t>(n));
  }
  return true;
}

// A regular file of ours, opened with O_NONBLOCK: nothing to wait for. A
// write that starts at the file size limit raises SIGXFSZ, whose default
// action ends the program: it is held. A write that stops short (a full file
// system, the file size limit) drops the line; what of it went out is cut
// off again, back to where the line began, so that the next line never joins
// a torn one. Cutting needs no room on a full file system, where ending the
// torn line with a newline would, and it leaves the file made of whole lines
// only.
bool WriteRegularFile(int fd, std::span<const char> line) {
  std::optional<off_t> start;  // where the line began, once a write has stopped short
  SignalHold hold(SIGXFSZ);
  while (!line.empty()) {
    const ssize_t n = ::write(fd, line.data(), line.size());
    if (n <= 0) {
      if (n < 0 && errno == EFBIG) hold.TakeBackRaised();
      if (start && *start >= 0 && ::ftruncate(fd, *start) != 0) {
        // Nothing more can be done for the line.
      }
      return false;
    }
    const auto written = static_cast<std::size_t>(n);
    // O_APPEND: the write went to the end, and the offset is where it ended.
    if (!start && written < line.size()) start = ::lseek(fd, 0, SEEK_CUR) - n;
    line = line.subspan(written);
  }
  return true;
}

bool IsNotARegularFileError(int error) {
  // ELOOP (EMLINK on some systems): a symbolic link under O_NOFOLLOW.
  // ENXIO: a FIFO without a reader, or a device without its hardware.
  return error == ELOOP || error == EMLINK || error == ENXIO || error == EISDIR || error == ENODEV;
}

}  // namespace

bool ReadEnvironmentVariable(const char* name, std::string* value) {
  const char* found = ::secure_getenv(name);
  if (found == nullptr) return false;
  *value = found;
  return true;
}

bool OpenStandardErrorOutput(TraceOutput* output) {
  if (::fcntl(STDERR_FILENO, F_GETFD) == -1) return false;
  *output = STDERR_FILENO;
  return true;
}

OpenResult OpenTraceFile(const char* path, TraceOutput* output) {
  const int saved = errno;
  // What is there already and is no regular file is not even opened: opening
  // a device may act on it. The checks after the open are the ones that
  // count; this one only spares the device.
  struct stat there {};
  if (::lstat(path, &there) == 0 && !S_ISREG(there.st_mode)) {
    errno = saved;
    return OpenResult::kNotARegularFile;
  }
  int fd = ::open(
      path, O_WRONLY | O_APPEND | O_CREAT | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
  if (fd < 0) {
    const bool notRegular = IsNotARegularFileError(errno);
    errno = saved;
    return notRegular ? OpenResult::kNotARegularFile : OpenResult::kFailed;
  }
  struct stat opened {};
  if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
    ::close(fd);
    errno = saved;
    return OpenResult::kNotARegularFile;
  }
  if (fd <= STDERR_FILENO) {
    // A closed standard stream's number: 0 names no output, and 1 or 2 may
    // be reopened by the program for something else.
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    ::close(fd);
    fd = moved;
  }
  errno = saved;
  if (fd < 0) return OpenResult::kFailed;
  *output = fd;
  return OpenResult::kOpened;
}

bool WriteTraceLine(TraceOutput output, std::span<const char> line) {
  const int saved = errno;
  const int fd = static_cast<int>(output);
  // OpenTraceFile never gives descriptor 2: it is standard error.
  const bool whole = fd == STDERR_FILENO ? WriteStandardError(line) : WriteRegularFile(fd, line);
  errno = saved;
  return whole;
}

void CloseTraceFile(TraceOutput output) {
  const int saved = errno;
  ::close(static_cast<int>(output));
  errno = saved;
}

}  // namespace talven::trace

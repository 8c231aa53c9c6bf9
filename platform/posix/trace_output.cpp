/*
 * The POSIX side of the trace's system access: reading its setting from the environment, and
 * opening, appending to and closing its output descriptor. The open, write and close calls save
 * errno first and put it back before returning.
 */
#include "platform/trace_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/posix/posix_support.h"

namespace talven::platform {

bool ReadEnvironmentVariable(const char* name, std::string* value) {
  // secure_getenv gives null in a set-user-ID or set-group-ID program, so the variable then reads
  // as absent.
  const char* found = ::secure_getenv(name);
  if (found == nullptr) return false;
  *value = found;
  return true;
}

Status OpenStandardErrorOutput(TraceOutput* output) {
  // F_GETFD only checks that descriptor 2 is open; it is then used as it is.
  if (::fcntl(STDERR_FILENO, F_GETFD) == -1) return Status::kNotFound;
  *output = posix::ToHandle(STDERR_FILENO);
  return Status::kOk;
}

Status OpenTraceFile(const char* path, TraceOutput* output) {
  const int saved = errno;
  int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_NOCTTY | O_CLOEXEC, 0600);
  if (fd >= 0 && fd <= STDERR_FILENO) {
    // A closed standard stream's number: 0 names no output, and 1 or 2 may
    // be reopened by the program for something else.
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    ::close(fd);
    fd = moved;
  }
  errno = saved;
  if (fd < 0) return Status::kFailed;
  *output = posix::ToHandle(fd);
  return Status::kOk;
}

void WriteTraceLine(TraceOutput output, std::span<const char> line) {
  const int saved = errno;
  while (!line.empty()) {
    const ssize_t n = ::write(posix::ToFd(output), line.data(), line.size());
    if (n < 0 && errno == EINTR) continue;
    // A zero-byte write or any error other than EINTR drops the rest of the line.
    if (n <= 0) break;
    line = line.subspan(static_cast<std::size_t>(n));
  }
  errno = saved;
}

void CloseTraceFile(TraceOutput output) {
  const int saved = errno;
  ::close(posix::ToFd(output));
  errno = saved;
}

}  // namespace talven::platform

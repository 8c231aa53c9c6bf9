// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// Regular files through open(2) and fstat(2): the file is opened without
// blocking (O_NONBLOCK: a FIFO with no one at the other end would wait) and
// checked on the open descriptor, so that what is checked is what is used.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tools/talven/regular_files.h"

namespace talven::tool {
namespace {

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int Get() const { return fd_; }
  // close(2) reports write errors that the writes did not.
  int Close() {
    const int result = ::close(fd_);
    fd_ = -1;
    return result;
  }

 private:
  int fd_;
};

FileResult FromErrno(int error) {
  switch (error) {
    case ENOENT:
      return {FileProblem::kMissing, {}};
    case EACCES:
    case EPERM:
      return {FileProblem::kPermissionDenied, {}};
    case ENXIO:  // a FIFO that no one reads, a device that is not there
    case EISDIR:
    case ENODEV:
      return {FileProblem::kNotRegular, {}};
    case ELOOP:
      return {FileProblem::kSymbolicLink, {}};
    case EEXIST:
      return {FileProblem::kExists, {}};
    default:
      return {FileProblem::kOther, std::strerror(error)};
  }
}

FileResult CheckRegular(int fd, struct stat& info) {
  if (::fstat(fd, &info) != 0) return FromErrno(errno);
  if (!S_ISREG(info.st_mode)) return {FileProblem::kNotRegular, {}};
  return {};
}

}  // namespace

FileResult ReadRegularFile(const std::string& path, std::size_t limit,
                           std::vector<std::uint8_t>& head, std::uint64_t& size) {
  // A look first spares a device the open (opening some has effects).
  struct stat info = {};
  if (::stat(path.c_str(), &info) != 0) return FromErrno(errno);
  if (!S_ISREG(info.st_mode)) return {FileProblem::kNotRegular, {}};

  Descriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (file.Get() < 0) return FromErrno(errno);
  if (const FileResult checked = CheckRegular(file.Get(), info); !checked.Ok()) return checked;
  size = static_cast<std::uint64_t>(info.st_size);

  head.resize(limit);
  std::size_t filled = 0;
  while (filled < limit) {
    const ssize_t n = ::read(file.Get(), head.data() + filled, limit - filled);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return FromErrno(errno);
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
  }
  head.resize(filled);
  return {};
}

FileResult WriteRegularFile(const std::string& path, std::span<const std::uint8_t> bytes,
                            bool replace) {
  const int flags =
      O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (replace ? 0 : O_EXCL);
  Descriptor file(::open(path.c_str(), flags, 0666));
  if (file.Get() < 0 && errno == ENOENT)
    return {FileProblem::kOther, "its directory does not exist"};
  if (file.Get() < 0) return FromErrno(errno);
  struct stat info = {};
  if (const FileResult checked = CheckRegular(file.Get(), info); !checked.Ok()) return checked;
  if (::ftruncate(file.Get(), 0) != 0) return FromErrno(errno);

  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(file.Get(), bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return FromErrno(errno);
    written += static_cast<std::size_t>(n);
  }
  if (file.Close() != 0) return FromErrno(errno);
  return {};
}

}  // namespace talven::tool

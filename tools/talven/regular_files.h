// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// Card-image files, read and written as regular files only: a FIFO, a
// device or a directory at the path is refused without blocking and without
// a byte written, and a failure names its cause. One implementation per
// system: regular_files_posix.cpp, regular_files_windows.cpp.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace talven::tool {

enum class FileProblem {
  kNone,
  kMissing,           // no such file (reading)
  kPermissionDenied,  // the system refuses this user
  kNotRegular,        // a directory, FIFO, device, ...
  kSymbolicLink,      // writing: the path is a symbolic link, which is not followed
  kExists,            // writing without replace: something is at the path
  kOther,             // `detail` says what the system reported
};

struct FileResult {
  FileProblem problem = FileProblem::kNone;
  std::string detail;  // the system's words, for kOther
  bool Ok() const { return problem == FileProblem::kNone; }
};

// Reads the first `limit` bytes (fewer when the file is shorter) of the
// regular file at `path` into `head`, and its whole size into `size`.
FileResult ReadRegularFile(const std::string& path, std::size_t limit,
                           std::vector<std::uint8_t>& head, std::uint64_t& size);

// Makes `bytes` the whole content of a regular file at `path`: a new file,
// or with `replace` also an existing regular file. Creation and the check
// of what the path holds are one step, so nothing that appears at the path
// in between is written to; a symbolic link is never followed.
FileResult WriteRegularFile(const std::string& path, std::span<const std::uint8_t> bytes,
                            bool replace);

// "\"CardImage1\" does not exist", "cannot open \"x\": permission denied", ...
std::string DescribeFileProblem(const std::string& path, const FileResult& result);

}  // namespace talven::tool

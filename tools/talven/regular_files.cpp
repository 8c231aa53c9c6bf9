// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
#include "tools/talven/regular_files.h"

namespace talven::tool {

// Each problem becomes one line that quotes the path, and kOther adds the system's words from
// `detail`.
std::string DescribeFileProblem(const std::string& path, const FileResult& result) {
  const std::string quoted = "\"" + path + "\"";
  switch (result.problem) {
    case FileProblem::kNone:
      break;
    case FileProblem::kMissing:
      return quoted + " does not exist";
    case FileProblem::kPermissionDenied:
      return "cannot open " + quoted + ": permission denied";
    case FileProblem::kNotRegular:
      return quoted + " is not a regular file";
    case FileProblem::kSymbolicLink:
      return quoted + " is a symbolic link; only a regular file is written";
    case FileProblem::kExists:
      return quoted + " exists; --force replaces it";
    case FileProblem::kOther:
      return "cannot use " + quoted + ": " + result.detail;
  }
  // kNone, and any value outside the enum, gives an empty string.
  return {};
}

}  // namespace talven::tool

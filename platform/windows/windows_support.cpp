// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
#include "platform/windows/windows_support.h"

#include "trace/trace.h"

namespace talven::platform::windows {
namespace {

// Maps a GetLastError code to a Status. Several codes collapse into one status, for example both
// not-found codes into kNotFound. Only ERROR_SUCCESS yields kOk.
Status Translate(DWORD error) {
  switch (error) {
    case ERROR_SUCCESS:
      return Status::kOk;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_UNIT:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_MOD_NOT_FOUND:
      return Status::kNotFound;
    case ERROR_ACCESS_DENIED:
      return Status::kAccessDenied;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_BUSY:
    case ERROR_ALREADY_EXISTS:  // a serial port's claim, made by another open
      return Status::kBusy;
    case ERROR_PROC_NOT_FOUND:
      return Status::kMissingEntry;
    case ERROR_TIMEOUT:
    // WAIT_TIMEOUT and ERROR_TIMEOUT are distinct codes, and both are read as a timeout.
    case WAIT_TIMEOUT:
      return Status::kTimedOut;
    case ERROR_BROKEN_PIPE:
    case ERROR_DEVICE_NOT_CONNECTED:
      return Status::kHangUp;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return Status::kNoMemory;
    case ERROR_NOT_SUPPORTED:
    case ERROR_CALL_NOT_IMPLEMENTED:
      return Status::kUnsupported;
    // Any code not listed, such as ERROR_INVALID_PARAMETER, becomes the generic kFailed.
    default:
      return Status::kFailed;
  }
}

}  // namespace

Status FromLastError(DWORD error, const char* call) {
  const Status status = Translate(error);
  // Only failures are traced. A code of ERROR_SUCCESS writes no trace line, so when LastFailure
  // turns that kOk into kFailed, the trace shows nothing for it.
  if (status != Status::kOk) {
    trace::SystemError(call, "error", error, nullptr, StatusName(status));
  }
  return status;
}

}  // namespace talven::platform::windows

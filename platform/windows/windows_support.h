// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// The one file of the platform that includes <windows.h>. Everything in
// platform/windows includes this instead, and nothing outside that folder
// includes either; only the trace's own output (trace/windows/output.cpp)
// includes <windows.h> too, as the trace stands below the platform.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdint>

#include "platform/platform.h"

namespace talven::platform::windows {

// Kernel handles fit in 32 bits on every Windows (64-bit Windows keeps them
// so for 32-bit interop) and sign-extend back to a HANDLE.
inline std::uint32_t ToHandle32(HANDLE handle) {
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(handle));
}
inline HANDLE FromHandle32(std::uint32_t handle) {
  return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(static_cast<std::int32_t>(handle)));
}

// The only translation of GetLastError codes into Status. `call` names the
// failing system function in the trace ("CreateFileA"), which gets the code
// before it is lost.
Status FromLastError(DWORD error, const char* call);
inline Status LastStatus(const char* call) {
  return FromLastError(::GetLastError(), call);
}
// The status of a call that failed: never kOk, even when the system left no
// error code behind.
inline Status LastFailure(const char* call) {
  const Status status = LastStatus(call);
  return status == Status::kOk ? Status::kFailed : status;
}

// Closes a kernel handle when it goes out of scope.
class ScopedKernelHandle {
 public:
  explicit ScopedKernelHandle(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
  ~ScopedKernelHandle() {
    if (Valid()) ::CloseHandle(handle_);
  }
  ScopedKernelHandle(const ScopedKernelHandle&) = delete;
  ScopedKernelHandle& operator=(const ScopedKernelHandle&) = delete;
  HANDLE Get() const { return handle_; }
  bool Valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
  HANDLE Release() {
    HANDLE h = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    return h;
  }

 private:
  HANDLE handle_;
};

}  // namespace talven::platform::windows

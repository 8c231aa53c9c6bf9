// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// RAII owners for the handles that `Platform` hands out. Each closes or
// releases its handle through the platform that was in force when it was
// made, on every way out, unless `Release()` passed ownership on.
#pragma once

#include <utility>

#include "platform/platform.h"

namespace talven::platform {

template <typename Handle, auto CloseFn>
class ScopedHandle {
 public:
  ScopedHandle() = default;
  ScopedHandle(Platform& platform, Handle handle) : platform_(&platform), handle_(handle) {}
  ~ScopedHandle() { Reset(); }
  ScopedHandle(ScopedHandle&& other) noexcept
      : platform_(other.platform_), handle_(std::exchange(other.handle_, kNone)) {}
  ScopedHandle& operator=(ScopedHandle&& other) noexcept {
    if (this != &other) {
      Reset();
      platform_ = other.platform_;
      handle_ = std::exchange(other.handle_, kNone);
    }
    return *this;
  }
  ScopedHandle(const ScopedHandle&) = delete;
  ScopedHandle& operator=(const ScopedHandle&) = delete;

  Handle Get() const { return handle_; }
  explicit operator bool() const { return handle_ != kNone; }
  // Gives up ownership without closing.
  Handle Release() { return std::exchange(handle_, kNone); }
  void Reset() {
    if (handle_ != kNone) (platform_->*CloseFn)(std::exchange(handle_, kNone));
  }

 private:
  Platform* platform_ = nullptr;
  Handle handle_ = kNone;
};

using ScopedFile = ScopedHandle<FileHandle, &Platform::CloseFile>;
using ScopedDevice = ScopedHandle<DeviceHandle, &Platform::CloseDevice>;

}  // namespace talven::platform

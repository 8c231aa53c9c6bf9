// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// Maps the 32-bit handles that `Platform` hands out to what a backend keeps
// behind them (a system pointer, a snapshot, a buffer). Handles start at 1 and
// freed ones are reused, as the system reuses its own.
#pragma once

#include <cstdint>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "platform/platform.h"

namespace talven::platform {

template <typename T>
class HandleTable {
 public:
  // Stores the value and returns its handle; kNone when memory runs out.
  std::uint32_t Add(T value) noexcept {
    for (std::size_t i = 0; i < slots_.size(); ++i) {
      if (!slots_[i]) {
        slots_[i].emplace(std::move(value));
        return static_cast<std::uint32_t>(i + 1);
      }
    }
    try {
      slots_.emplace_back(std::move(value));
    } catch (const std::bad_alloc&) {
      return kNone;
    }
    return static_cast<std::uint32_t>(slots_.size());
  }

  // The value behind a live handle, or null.
  T* Find(std::uint32_t handle) noexcept {
    if (handle == kNone || handle > slots_.size() || !slots_[handle - 1]) return nullptr;
    return &*slots_[handle - 1];
  }

  // Takes the value out and frees the handle; nullopt for a handle that is
  // not live.
  std::optional<T> Take(std::uint32_t handle) noexcept {
    T* value = Find(handle);
    if (value == nullptr) return std::nullopt;
    std::optional<T> taken(std::move(*value));
    slots_[handle - 1].reset();
    return taken;
  }

  std::size_t Live() const noexcept {
    std::size_t n = 0;
    for (const auto& slot : slots_) n += slot ? 1 : 0;
    return n;
  }

 private:
  std::vector<std::optional<T>> slots_;
};

}  // namespace talven::platform

// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
#include "tools/talven/interrupts.h"

#include <atomic>

namespace talven::tool {
namespace {

// The one piece of state a signal handler may touch: lock-free, so safe there.
std::atomic<int> pendingSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

}  // namespace

int PendingInterrupt() {
  return pendingSignal.load();
}

void RequestInterrupt(int signal) {
  int none = 0;
  pendingSignal.compare_exchange_strong(none, signal);  // the first request counts
}

void ClearInterrupt() {
  pendingSignal.store(0);
}

}  // namespace talven::tool

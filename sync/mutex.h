// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// The library's lock, its scoped holder and its condition variable: std::mutex
// and std::condition_variable with the annotations of sync/thread_annotations.h,
// so that clang checks every use (-Wthread-safety). Header-only and built on
// standard headers alone: a leaf of the layers, which any folder's row in
// the layer table (docs/ARCHITECTURE.md) may name.
//
//   mutable sync::Mutex mutex_;
//   int count_ GUARDED_BY(mutex_) = 0;
//
//   int Count() const EXCLUDES(mutex_) {
//     sync::MutexLock lock(mutex_);
//     return count_;
//   }
//
// Try-lock, then hand the lock held to a holder:
//
//   if (!mutex_.TryLock()) return busy;
//   sync::MutexLock lock(mutex_, sync::kAdoptLock);
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "sync/thread_annotations.h"

namespace talven::sync {

class CondVar;

// A std::mutex: not recursive, locked and unlocked on one thread.
class CAPABILITY("mutex") Mutex {
 public:
  Mutex() = default;
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  void Lock() ACQUIRE() { mutex_.lock(); }
  void Unlock() RELEASE() { mutex_.unlock(); }
  // Takes the lock only when it is free: true when it did.
  [[nodiscard]] bool TryLock() TRY_ACQUIRE(true) { return mutex_.try_lock(); }

 private:
  friend class CondVar;  // waits on the std::mutex itself
  std::mutex mutex_;
};

// The lock adopted rather than taken: the caller holds it already.
struct AdoptLock {
  explicit AdoptLock() = default;
};
inline constexpr AdoptLock kAdoptLock{};

// Holds a Mutex from its construction to the end of its scope.
class SCOPED_CAPABILITY MutexLock {
 public:
  explicit MutexLock(Mutex& mutex) ACQUIRE(mutex) : mutex_(mutex) { mutex_.Lock(); }
  // Takes over the lock that the caller holds (after TryLock).
  MutexLock(Mutex& mutex, AdoptLock) REQUIRES(mutex) : mutex_(mutex) {}
  ~MutexLock() RELEASE() { mutex_.Unlock(); }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

 private:
  Mutex& mutex_;
};

// A std::condition_variable for a Mutex. The caller holds the mutex around a
// wait, as the annotation says; the wait gives it up while it sleeps and
// holds it again when it returns. A wait may end early for no reason: wait
// in a loop that checks what it waits for.
class CondVar {
 public:
  CondVar() = default;
  CondVar(const CondVar&) = delete;
  CondVar& operator=(const CondVar&) = delete;

  void NotifyAll() noexcept { condition_.notify_all(); }

  // False once `deadline` has passed.
  template <typename Clock, typename Duration>
  bool WaitUntil(Mutex& mutex, const std::chrono::time_point<Clock, Duration>& deadline)
      REQUIRES(mutex) {
    // The caller's holder owns the std::mutex and unlocks it: it is lent to
    // the wait, and never unlocked here, not even when the wait throws.
    struct Lent {
      std::unique_lock<std::mutex> lock;
      ~Lent() { lock.release(); }
    } lent{std::unique_lock<std::mutex>(mutex.mutex_, std::adopt_lock)};
    return condition_.wait_until(lent.lock, deadline) == std::cv_status::no_timeout;
  }

 private:
  std::condition_variable condition_;
};

}  // namespace talven::sync

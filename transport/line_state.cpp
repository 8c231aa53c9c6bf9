// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
#include "transport/line_state.h"

#include <cstddef>
#include <iterator>
#include <map>
#include <new>
#include <string>
#include <utility>

#include "sync/mutex.h"

namespace talven {

namespace {
// The registry's lock, Lines::lock.
sync::Mutex& LinesLock();
}  // namespace

// An entry's fields, as the registry's map, are guarded by the registry's
// lock.
struct LineState::Entry {
  const std::string* name = nullptr;  // the map's key
  bool held GUARDED_BY(LinesLock()) = false;
  bool outOfStep GUARDED_BY(LinesLock()) = false;
  std::uint32_t failedAt GUARDED_BY(LinesLock()) = 0;
};

namespace {

struct Lines {
  sync::Mutex lock;
  // A node's address stays as long as the node: readers keep pointers to
  // their entries.
  std::map<std::string, LineState::Entry, std::less<>> entries GUARDED_BY(LinesLock());
};

// Built in place at first use and never torn down: a reader may close while
// the process exits.
Lines& TheLines() {
  alignas(Lines) static std::byte storage[sizeof(Lines)];
  static Lines* const lines = new (storage) Lines;
  return *lines;
}

sync::Mutex& LinesLock() {
  return TheLines().lock;
}

void LeaveLocked(LineState::Entry* entry) REQUIRES(LinesLock()) {
  entry->held = false;
  if (!entry->outOfStep) TheLines().entries.erase(*entry->name);
}

}  // namespace

LineState::~LineState() {
  Leave();
}

LineState::JoinResult LineState::Join(std::string_view name) {
  Lines& lines = TheLines();
  sync::MutexLock lock(LinesLock());
  if (entry_ != nullptr) LeaveLocked(std::exchange(entry_, nullptr));
  auto found = lines.entries.find(name);
  if (found == lines.entries.end()) {
    try {
      found = lines.entries.emplace(std::string(name), Entry{}).first;
    } catch (const std::bad_alloc&) {
      return JoinResult::kNoMemory;
    }
    found->second.name = &found->first;
  } else if (found->second.held) {
    return JoinResult::kInUse;
  }
  found->second.held = true;
  entry_ = &found->second;
  return JoinResult::kJoined;
}

void LineState::Leave() {
  if (entry_ == nullptr) return;
  sync::MutexLock lock(LinesLock());
  LeaveLocked(std::exchange(entry_, nullptr));
}

std::optional<std::uint32_t> LineState::OutOfStepSince() const {
  if (entry_ == nullptr) return std::nullopt;
  sync::MutexLock lock(LinesLock());
  if (!entry_->outOfStep) return std::nullopt;
  return entry_->failedAt;
}

void LineState::MarkOutOfStep(std::uint32_t since) {
  if (entry_ == nullptr) return;
  sync::MutexLock lock(LinesLock());
  entry_->outOfStep = true;
  entry_->failedAt = since;
}

void LineState::MarkInStep(std::uint32_t since) {
  if (entry_ == nullptr) return;
  sync::MutexLock lock(LinesLock());
  if (entry_->failedAt == since) entry_->outOfStep = false;
}

void ForgetLines() {
  Lines& lines = TheLines();
  sync::MutexLock lock(LinesLock());
  for (auto line = lines.entries.begin(); line != lines.entries.end();) {
    line->second.outOfStep = false;
    line = line->second.held ? std::next(line) : lines.entries.erase(line);
  }
}

}  // namespace talven

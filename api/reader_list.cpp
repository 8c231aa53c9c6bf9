// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
#include "api/reader_list.h"

#include <algorithm>
#include <limits>

namespace talven {

ReaderList::~ReaderList() {
  DeleteAll();
}

ReaderList::AddResult ReaderList::Add(std::unique_ptr<Reader>& reader, const std::string& name,
                                      ReaderHandle* registered) {
  if (!reader) return AddResult::kRefused;
  sync::MutexLock lock(mutex_);
  // Each move gives a handle above the one before, so this ends.
  for (ReaderHandle handle = reader->GetHandle(); TakenByAnother(handle, name);) {
    // At the maximum handle, handle + 1 would wrap to 0, so the reader cannot move and the add
    // gives up.
    if (handle == std::numeric_limits<ReaderHandle>::max()) return AddResult::kHandleTaken;
    // MoveHandle answers the reader's new handle, or 0 when it could not move; the loop then
    // checks the new one against the list.
    handle = reader->MoveHandle(handle + 1);
    if (handle == 0) return AddResult::kHandleTaken;
  }
  // Both steps may throw; the reader is not moved until nothing else can.
  entries_.emplace_front();
  try {
    // make_shared may throw before ReaderEntry takes the reader; the empty slot is then popped, so
    // no null entry stays in the list and the reader stays the caller's.
    entries_.front() = std::make_shared<ReaderEntry>(reader, name);
  } catch (...) {
    entries_.pop_front();
    throw;
  }
  if (registered != nullptr) *registered = entries_.front()->handle;
  return AddResult::kAdded;
}

ReaderList::AddResult ReaderList::Add(std::unique_ptr<Reader>&& reader, const std::string& name) {
  std::unique_ptr<Reader> handedOver = std::move(reader);
  AddResult result = AddResult::kRefused;
  try {
    result = Add(handedOver, name);
  } catch (...) {
    // Add(reader&) leaves the reader here when it throws, so it is closed before handedOver
    // deletes it during unwinding.
    handedOver->Close();
    throw;
  }
  if (result == AddResult::kHandleTaken) handedOver->Close();
  return result;
}

bool ReaderList::TakenByAnother(ReaderHandle handle, const std::string& name) const {
  return std::any_of(entries_.begin(), entries_.end(), [&](const auto& entry) {
    // An entry of the same name does not count, so readers opened by one name may share a handle;
    // Find then returns the newest.
    return entry->handle == handle && entry->name != name;
  });
}

std::shared_ptr<ReaderEntry> ReaderList::Find(ReaderHandle handle) const {
  sync::MutexLock lock(mutex_);
  for (const auto& entry : entries_) {
    if (entry->handle == handle) return entry;
  }
  return nullptr;
}

bool ReaderList::Remove(const std::shared_ptr<ReaderEntry>& entry) {
  sync::MutexLock lock(mutex_);
  const auto it = std::find(entries_.begin(), entries_.end(), entry);
  if (it == entries_.end()) return false;
  entries_.erase(it);
  return true;
}

bool ReaderList::Remove(ReaderHandle handle) {
  std::shared_ptr<ReaderEntry> entry = Find(handle);
  if (!entry || !Remove(entry)) return false;
  // Taken only after Find and Remove have given the list lock back, so the list lock is never held
  // while waiting for a call running on this reader.
  sync::MutexLock calls(entry->calls);
  entry->reader.reset();
  return true;
}

void ReaderList::DeleteAll() {
  std::list<std::shared_ptr<ReaderEntry>> entries;
  {
    sync::MutexLock lock(mutex_);
    // The entries are swapped out under the list lock and reset outside it, so waiting on each
    // call lock never holds the list lock.
    entries.swap(entries_);
  }
  for (auto& entry : entries) {
    sync::MutexLock calls(entry->calls);
    entry->reader.reset();
  }
}

std::size_t ReaderList::Size() const {
  sync::MutexLock lock(mutex_);
  return entries_.size();
}

}  // namespace talven

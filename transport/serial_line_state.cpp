/*
 * Keeps one process-wide record per serial port name, shared by every SerialLineState joined to
 * it, so an out-of-step mark outlives the reader that set it. Join finds or creates the record and
 * counts a reader; Leave uncounts it and erases the record once no reader remains and the line is
 * in step. Every field is touched only under the one lock.
 */
#include "transport/serial_line_state.h"

#include <cstddef>
#include <iterator>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <utility>

namespace talven {

struct SerialLineState::Entry {
  const std::string* name = nullptr;  // the map's key
  // How many SerialLineState objects have joined this entry; the entry may be erased only at zero.
  int readers = 0;
  bool outOfStep = false;
  std::uint32_t failedAt = 0;
};

namespace {

struct Lines {
  std::mutex lock;
  // A node's address stays as long as the node: readers keep pointers to
  // their entries.
  std::map<std::string, SerialLineState::Entry, std::less<>> entries;
};

// Built in place at first use and never torn down: a reader may close while
// the process exits.
Lines& TheLines() {
  alignas(Lines) static std::byte storage[sizeof(Lines)];
  static Lines* const lines = new (storage) Lines;
  return *lines;
}

// The caller holds the lock.
void LeaveLocked(Lines& lines, SerialLineState::Entry* entry) {
  // Example: with two readers, one leaving makes the count 1 and the entry stays; the second
  // leaving in step makes it 0 and erases it, while out of step it stays at 0 for a later Join.
  if (--entry->readers == 0 && !entry->outOfStep) lines.entries.erase(*entry->name);
}

}  // namespace

SerialLineState::~SerialLineState() {
  Leave();
}

bool SerialLineState::Join(std::string_view name) {
  Lines& lines = TheLines();
  std::lock_guard lock(lines.lock);
  if (entry_ != nullptr) LeaveLocked(lines, std::exchange(entry_, nullptr));
  auto found = lines.entries.find(name);
  if (found == lines.entries.end()) {
    try {
      found = lines.entries.emplace(std::string(name), Entry{}).first;
    } catch (const std::bad_alloc&) {
      return false;
    }
    // Set after emplace because the key's address exists only once the node does; map nodes do not
    // move.
    found->second.name = &found->first;
  }
  ++found->second.readers;
  entry_ = &found->second;
  return true;
}

void SerialLineState::Leave() {
  if (entry_ == nullptr) return;
  Lines& lines = TheLines();
  std::lock_guard lock(lines.lock);
  LeaveLocked(lines, std::exchange(entry_, nullptr));
}

std::optional<std::uint32_t> SerialLineState::OutOfStepSince() const {
  if (entry_ == nullptr) return std::nullopt;
  std::lock_guard lock(TheLines().lock);
  if (!entry_->outOfStep) return std::nullopt;
  return entry_->failedAt;
}

void SerialLineState::MarkOutOfStep(std::uint32_t failedAt) {
  if (entry_ == nullptr) return;
  std::lock_guard lock(TheLines().lock);
  entry_->outOfStep = true;
  entry_->failedAt = failedAt;
}

void SerialLineState::MarkInStep(std::uint32_t failedAt) {
  if (entry_ == nullptr) return;
  std::lock_guard lock(TheLines().lock);
  // A later MarkOutOfStep stores a different tick, so an older exchange's success cannot clear it.
  if (entry_->failedAt == failedAt) entry_->outOfStep = false;
}

void ForgetSerialLines() {
  Lines& lines = TheLines();
  std::lock_guard lock(lines.lock);
  for (auto line = lines.entries.begin(); line != lines.entries.end();) {
    line->second.outOfStep = false;
    line = line->second.readers == 0 ? lines.entries.erase(line) : std::next(line);
  }
}

}  // namespace talven

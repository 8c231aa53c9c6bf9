#include "api/reader_list.h"

#include <algorithm>

namespace talven {

namespace {
constexpr std::int32_t kListRefused = 10;
}  // namespace

ReaderList::~ReaderList() {
  DeleteAll();
}

std::int32_t ReaderList::Add(std::unique_ptr<Reader>&& reader) {
  if (!reader) return kListRefused;
  entries_.emplace_front();  // may throw; the reader is not moved until it succeeds
  entries_.front() = std::move(reader);
  return 0;
}

Reader* ReaderList::Find(ReaderHandle handle) const {
  for (const auto& entry : entries_) {
    if (entry->GetHandle() == handle) return entry.get();
  }
  return nullptr;
}

std::int32_t ReaderList::Remove(ReaderHandle handle) {
  auto it = std::find_if(entries_.begin(), entries_.end(),
                         [handle](const auto& entry) { return entry->GetHandle() == handle; });
  if (it == entries_.end()) return kListRefused;
  it->reset();
  entries_.erase(it);
  return 0;
}

void ReaderList::DeleteAll() {
  for (auto& entry : entries_) entry.reset();
  entries_.clear();
}

}  // namespace talven

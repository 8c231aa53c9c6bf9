#include "api/reader_list.h"

#include <algorithm>

namespace talven {

ReaderList::~ReaderList() {
  DeleteAll();
}

bool ReaderList::Add(std::unique_ptr<Reader>&& reader) {
  if (!reader) return false;
  entries_.emplace_front();  // may throw; the reader is not moved until it succeeds
  entries_.front() = std::move(reader);
  return true;
}

Reader* ReaderList::Find(ReaderHandle handle) const {
  for (const auto& entry : entries_) {
    if (entry->GetHandle() == handle) return entry.get();
  }
  return nullptr;
}

bool ReaderList::Remove(ReaderHandle handle) {
  auto it = std::find_if(entries_.begin(), entries_.end(),
                         [handle](const auto& entry) { return entry->GetHandle() == handle; });
  if (it == entries_.end()) return false;
  it->reset();
  entries_.erase(it);
  return true;
}

void ReaderList::DeleteAll() {
  for (auto& entry : entries_) entry.reset();
  entries_.clear();
}

}  // namespace talven

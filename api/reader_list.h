// The registry of open readers, newest first. It owns its readers.
#pragma once

#include <cstdint>
#include <list>
#include <memory>

#include "reader/reader.h"

namespace talven {

class ReaderList {
 public:
  ReaderList() = default;
  ReaderList(const ReaderList&) = delete;
  ReaderList& operator=(const ReaderList&) = delete;
  // Deletes every reader still registered, newest first, without closing it.
  virtual ~ReaderList();

  // Puts the reader at the front and takes ownership: true. A null reader:
  // false, nothing changes. Throws std::bad_alloc when no entry can be made;
  // the reader then stays the caller's.
  bool Add(std::unique_ptr<Reader>&& reader);
  // The most recently added reader that carries the handle, or null. Borrowed.
  Reader* Find(ReaderHandle handle) const;
  // Deletes the most recently added reader with the handle: true; none: false.
  bool Remove(ReaderHandle handle);
  // Deletes every reader, newest first, then drops every entry.
  void DeleteAll();

  std::size_t Size() const { return entries_.size(); }

 private:
  std::list<std::unique_ptr<Reader>> entries_;
};

}  // namespace talven

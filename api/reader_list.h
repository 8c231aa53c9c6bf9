// The registry of open readers, newest first. It owns its readers.
//
// Safe to use from any number of threads. The list's own lock is held only
// while entries are looked up, added or taken out, never across device I/O:
// each entry has a lock of its own that serialises the calls on its reader
// (ReaderManager takes it). The one reader call made under the list's lock
// is MoveHandle, from Add: it only renumbers the open descriptor (a dup and a
// close, and the backend's records for it; Windows refuses at once) and
// talks to no device, and the look for a free handle, the move and the
// registration have to be one step, or a reader added meanwhile could take
// the handle just found free.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>

#include "reader/reader.h"

namespace talven {

// One registered reader. `reader` is read and changed only under `calls`;
// it becomes null when the reader has been closed, so that a call that
// waited for the close finds nothing to run on.
struct ReaderEntry {
  // The name is copied before the reader is taken: a copy that throws
  // leaves the reader where it was.
  ReaderEntry(std::unique_ptr<Reader>& registered, const std::string& readerName)
      : name(readerName), handle(registered->GetHandle()), reader(std::move(registered)) {}
  const std::string name;  // the name it was opened by
  const ReaderHandle handle;
  std::mutex calls;
  std::unique_ptr<Reader> reader;
};

class ReaderList {
 public:
  enum class AddResult : std::uint8_t {
    kAdded,
    kRefused,      // a null reader
    kHandleTaken,  // another name's reader holds the handle, and this one cannot move
  };

  ReaderList() = default;
  ReaderList(const ReaderList&) = delete;
  ReaderList& operator=(const ReaderList&) = delete;
  // Deletes every reader still registered, newest first, without closing it.
  virtual ~ReaderList();

  // Puts the reader at the front and takes ownership: kAdded. A null
  // reader: kRefused, nothing changes. Throws std::bad_alloc when no entry
  // can be made; the reader then stays the caller's.
  //
  // Two readers opened by different names never share a handle: when an
  // open reader of another name carries this one's handle, the reader is
  // asked to move to a free one (Reader::MoveHandle). When it cannot,
  // kHandleTaken, and the reader stays the caller's, still open.
  // `registered`, when given, gets the handle the reader is registered under.
  AddResult Add(std::unique_ptr<Reader>& reader, const std::string& name = {},
                ReaderHandle* registered = nullptr);
  // The same for a reader handed over for good: one that is not registered
  // (kHandleTaken, or no memory for the entry) is closed here and deleted,
  // so that its device does not stay open.
  AddResult Add(std::unique_ptr<Reader>&& reader, const std::string& name = {});
  // The most recently added entry that carries the handle, or null.
  std::shared_ptr<ReaderEntry> Find(ReaderHandle handle) const;
  // Takes the entry out of the list: true; not in the list: false. Its
  // reader is deleted once the last holder of the entry lets go.
  bool Remove(const std::shared_ptr<ReaderEntry>& entry);
  // Deletes the most recently added reader with the handle: true; none: false.
  bool Remove(ReaderHandle handle);
  // Deletes every reader, newest first, then drops every entry.
  void DeleteAll();

  std::size_t Size() const;

 private:
  // True when an entry of another name than `name` carries the handle.
  bool TakenByAnother(ReaderHandle handle, const std::string& name) const;

  mutable std::mutex mutex_;
  std::list<std::shared_ptr<ReaderEntry>> entries_;
};

}  // namespace talven

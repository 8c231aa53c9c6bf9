// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// The registry of open readers, newest first. It owns its readers.
//
// Safe to use from any number of threads. The list's own lock is held only
// while entries are looked up, added or taken out, never across device I/O:
// each entry has a lock of its own that serialises the calls on its reader
// (ReaderManager takes it). The one reader call made under the list's lock
// is MoveHandle, from Add: it only renumbers the open descriptor or handle
// (duplicates and a close, and the backend's records for it) and talks to
// no device, and the look for a free handle, the move and the registration
// have to be one step, or a reader added meanwhile could take the handle
// just found free.
//
// Order: an entry's call lock may be held while the list lock is taken
// (ReaderManager::CloseReader takes its entry out), never the other way
// round. Under the list lock, MoveHandle may take a platform backend's lock
// and the trace's; neither takes this one.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <string>

#include "reader/reader.h"
#include "sync/mutex.h"

namespace talven {

// One registered reader. `reader` is read and changed only under `calls`,
// and every call on it runs under `calls` (device I/O: it may block for as
// long as the reader waits for its device); it becomes null when the reader
// has been closed, so that a call that waited for the close finds nothing to
// run on.
struct ReaderEntry {
  // The name is copied before the reader is taken: a copy that throws
  // leaves the reader where it was.
  ReaderEntry(std::unique_ptr<Reader>& registered, const std::string& readerName)
      : name(readerName), handle(registered->GetHandle()), reader(std::move(registered)) {}
  const std::string name;  // the name it was opened by
  const ReaderHandle handle;
  sync::Mutex calls;  // the reader's call lock
  std::unique_ptr<Reader> reader GUARDED_BY(calls) PT_GUARDED_BY(calls);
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
  // MoveHandle runs with the list lock held (see above); the reader is not
  // registered yet, so no entry's call lock is held or needed.
  AddResult Add(std::unique_ptr<Reader>& reader, const std::string& name = {},
                ReaderHandle* registered = nullptr) EXCLUDES(mutex_);
  // The same for a reader handed over for good: one that is not registered
  // (kHandleTaken, or no memory for the entry) is closed here and deleted,
  // so that its device does not stay open.
  AddResult Add(std::unique_ptr<Reader>&& reader, const std::string& name = {}) EXCLUDES(mutex_);
  // The most recently added entry that carries the handle, or null.
  std::shared_ptr<ReaderEntry> Find(ReaderHandle handle) const EXCLUDES(mutex_);
  // Takes the entry out of the list: true; not in the list: false. Its
  // reader is deleted once the last holder of the entry lets go. May be
  // called with the entry's call lock held.
  bool Remove(const std::shared_ptr<ReaderEntry>& entry) EXCLUDES(mutex_);
  // Deletes the most recently added reader with the handle: true; none: false.
  // Takes its call lock (after the list lock is given back): waits for a call
  // running on it.
  bool Remove(ReaderHandle handle) EXCLUDES(mutex_);
  // Deletes every reader, newest first, then drops every entry; waits for the
  // calls running on them, as Remove does.
  void DeleteAll() EXCLUDES(mutex_);

  std::size_t Size() const EXCLUDES(mutex_);

 private:
  // True when an entry of another name than `name` carries the handle.
  bool TakenByAnother(ReaderHandle handle, const std::string& name) const REQUIRES(mutex_);

  mutable sync::Mutex mutex_;  // the list lock
  std::list<std::shared_ptr<ReaderEntry>> entries_ GUARDED_BY(mutex_);
};

}  // namespace talven

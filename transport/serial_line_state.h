// What the library knows of a serial line beyond any one reader object:
// whether it is out of step, and since when.
//
// A frame carries no sequence number, so an answer that comes after its
// exchange failed would pass for the next command's. The reader that failed
// marks its line out of step; every reader on that line in this process, the
// one that failed or one opened on it later (after CT_close + CT_open, or the
// PC/SC driver's reopen), finds the mark and clears the line before its next
// command, and the mark goes once a reader has done so.
//
// A line is known by the port name exactly as the caller gave it. The name is
// what a caller and the PC/SC driver open a reader by, again and again; a
// device identity would need a system call and means nothing portable (a
// Windows COM port has none that a name does not already give), and two
// spellings of one port (a symlink, COM3 and \\.\COM3) are not opened one
// after the other by the same program in practice.
//
// Every call takes one process-wide lock for a few instructions; none does
// I/O, and no lock is held when a call returns.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace talven {

class SerialLineState {
 public:
  SerialLineState() = default;
  // Leaves the line.
  ~SerialLineState();
  SerialLineState(const SerialLineState&) = delete;
  SerialLineState& operator=(const SerialLineState&) = delete;

  // Joins the line of that name, leaving any line joined before, and finds it
  // as the last reader on it left it. False, nothing joined, when there is no
  // memory for it.
  bool Join(std::string_view name);
  // A line that is in step is forgotten once its last reader leaves; one that
  // is out of step is kept for the next reader.
  void Leave();

  // The tick of the failure that put the line out of step; nothing when it
  // is in step (or nothing is joined).
  std::optional<std::uint32_t> OutOfStepSince() const;
  void MarkOutOfStep(std::uint32_t failedAt);
  // Back in step, unless the line has failed again since `failedAt`.
  void MarkInStep(std::uint32_t failedAt);

  struct Entry;  // the registry's record of one line

 private:
  Entry* entry_ = nullptr;
};

// Forgets every line that no reader has joined, and puts the others in step
// (tests: a new scripted port is a new line with a clock of its own).
void ForgetSerialLines();

}  // namespace talven

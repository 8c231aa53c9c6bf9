// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
#include "tools/talven/status_words.h"

#include <algorithm>
#include <array>

#include "talvenreader.h"

namespace talven::tool {
namespace {

// One row matches the status words whose bits under `mask` equal `value`.
// In the text, {xx} stands for SW2 in decimal and {x} for its low nibble.
struct Row {
  // Rows are compared only after masking, so value must have zero bits wherever mask does;
  // otherwise the row can never match.
  std::uint16_t value;
  std::uint16_t mask;
  Severity severity;
  std::string_view text;
};

// kExact matches one word. kSw1 matches every SW2 under one SW1, so 0x6C00 covers 0x6C00 to
// 0x6CFF. kNibble matches sixteen words, so 0x63C0 covers 0x63C0 to 0x63CF.
constexpr std::uint16_t kExact = 0xFFFF;
constexpr std::uint16_t kSw1 = 0xFF00;
constexpr std::uint16_t kNibble = 0xFFF0;

// ISO/IEC 7816-4, the most specific rows first.
constexpr std::array kIsoRows = {
    Row{0x9000, kExact, Severity::kSuccess, "success"},
    Row{0x6100, kExact, Severity::kSuccess, "success, 256 or more bytes wait for GET RESPONSE"},
    Row{0x6101, kExact, Severity::kSuccess, "success, 1 more byte waits for GET RESPONSE"},
    Row{0x6100, kSw1, Severity::kSuccess, "success, {xx} more bytes wait for GET RESPONSE"},
    Row{0x6200, kExact, Severity::kWarning, "warning: no information given, memory unchanged"},
    Row{0x6281, kExact, Severity::kWarning, "warning: part of the returned data may be corrupted"},
    Row{0x6282, kExact, Severity::kWarning,
        "warning: end of file or record reached before reading Ne bytes"},
    Row{0x6283, kExact, Severity::kWarning, "warning: selected file deactivated"},
    Row{0x6284, kExact, Severity::kWarning, "warning: file control information not formatted"},
    Row{0x6285, kExact, Severity::kWarning, "warning: selected file in termination state"},
    Row{0x6286, kExact, Severity::kWarning, "warning: no input data available from a sensor"},
    Row{0x6200, kSw1, Severity::kWarning, "warning: memory unchanged, triggering by the card"},
    Row{0x6300, kExact, Severity::kWarning, "warning: no information given, memory changed"},
    Row{0x6381, kExact, Severity::kWarning, "warning: file filled up by the last write"},
    Row{0x63C0, kNibble, Severity::kWarning, "warning: counter is {x} (tries left)"},
    Row{0x6300, kSw1, Severity::kWarning, "warning: memory changed"},
    Row{0x6400, kExact, Severity::kError, "execution error: memory unchanged"},
    Row{0x6401, kExact, Severity::kError, "execution error: immediate response required"},
    Row{0x6400, kSw1, Severity::kError,
        "execution error: memory unchanged, triggering by the card"},
    Row{0x6581, kExact, Severity::kError, "execution error: memory failure"},
    Row{0x6500, kSw1, Severity::kError, "execution error: memory changed"},
    Row{0x6600, kSw1, Severity::kError, "execution error: security-related issue"},
    Row{0x6700, kExact, Severity::kError, "wrong length"},
    Row{0x6700, kSw1, Severity::kError, "wrong length"},
    Row{0x6881, kExact, Severity::kError, "logical channel not supported"},
    Row{0x6882, kExact, Severity::kError, "secure messaging not supported"},
    Row{0x6883, kExact, Severity::kError, "last command of the chain expected"},
    Row{0x6884, kExact, Severity::kError, "command chaining not supported"},
    Row{0x6800, kSw1, Severity::kError, "functions in CLA not supported"},
    Row{0x6981, kExact, Severity::kError, "command incompatible with file structure"},
    Row{0x6982, kExact, Severity::kError, "security status not satisfied"},
    Row{0x6983, kExact, Severity::kError, "authentication method blocked"},
    Row{0x6984, kExact, Severity::kError, "reference data not usable"},
    Row{0x6985, kExact, Severity::kError, "conditions of use not satisfied"},
    Row{0x6986, kExact, Severity::kError, "command not allowed (no current EF)"},
    Row{0x6987, kExact, Severity::kError, "expected secure messaging data objects missing"},
    Row{0x6988, kExact, Severity::kError, "incorrect secure messaging data objects"},
    Row{0x6900, kSw1, Severity::kError, "command not allowed"},
    Row{0x6A80, kExact, Severity::kError, "incorrect parameters in the command data field"},
    Row{0x6A81, kExact, Severity::kError, "function not supported"},
    Row{0x6A82, kExact, Severity::kError, "file or application not found"},
    Row{0x6A83, kExact, Severity::kError, "record not found"},
    Row{0x6A84, kExact, Severity::kError, "not enough memory space in the file"},
    Row{0x6A85, kExact, Severity::kError, "Nc inconsistent with TLV structure"},
    Row{0x6A86, kExact, Severity::kError, "incorrect parameters P1-P2"},
    Row{0x6A87, kExact, Severity::kError, "Nc inconsistent with parameters P1-P2"},
    Row{0x6A88, kExact, Severity::kError, "referenced data or reference data not found"},
    Row{0x6A89, kExact, Severity::kError, "file already exists"},
    Row{0x6A8A, kExact, Severity::kError, "DF name already exists"},
    Row{0x6A00, kSw1, Severity::kError, "wrong parameters P1-P2"},
    Row{0x6B00, kSw1, Severity::kError, "wrong parameters P1-P2 (offset outside the file)"},
    Row{0x6C00, kSw1, Severity::kError, "wrong Le field: the right Le is {xx}"},
    Row{0x6D00, kSw1, Severity::kError, "instruction code not supported or invalid"},
    Row{0x6E00, kSw1, Severity::kError, "class not supported"},
    Row{0x6F00, kSw1, Severity::kError, "no precise diagnosis"},
};

// The library's own codes, which only some calls give.
struct LibraryRow {
  std::uint32_t code;
  // This array is indexed by the value of Call, so its order must follow the order of Call's
  // enumerators.
  std::array<bool, 3> givenBy;  // kTerminalReset, kCardReset, kTransmit
  std::string_view text;
};

// These rows are searched before the ISO rows. TALVEN_SW_NO_ANSWER has two rows whose givenBy do
// not overlap, so a transmit gets its own text. A code with no row for the given call falls
// through to the ISO lookup.
constexpr std::array kLibraryRows = {
    LibraryRow{TALVEN_SW_NO_READER,
               {true, true, true},
               "no open reader has this handle, or a required argument is missing"},
    LibraryRow{TALVEN_SW_NO_ANSWER,
               {true, true, false},
               "no usable answer: the reader did not answer in time, or its answer was too "
               "short or did not fit"},
    LibraryRow{TALVEN_SW_NO_ANSWER,
               {false, false, true},
               "no usable answer: the reader did not answer in time, the answer was too short "
               "or too long, or the reader takes no APDUs (a file-backed card)"},
    LibraryRow{
        TALVEN_SW_NO_CARD, {false, true, false}, "no card: the card image was missing at open"},
    LibraryRow{TALVEN_SW_CARD_IMAGE_ERROR,
               {false, true, false},
               "the card image cannot be read, its ATR record is bad, or the ATR does not fit"},
};

// Replaces the first {xx} with SW2 in decimal, then the first {x} with SW2's low nibble. Each mark
// is replaced at most once. For example, 0x6C10 makes "the right Le is {xx}" end in 16, and 0x63C3
// makes "counter is {x}" read "counter is 3".
std::string Fill(std::string_view text, std::uint8_t sw2) {
  std::string filled(text);
  for (const auto& [mark, value] : {std::pair<std::string_view, int>{"{xx}", sw2},
                                    std::pair<std::string_view, int>{"{x}", sw2 & 0x0F}}) {
    if (const auto at = filled.find(mark); at != std::string::npos) {
      filled.replace(at, mark.size(), std::to_string(value));
    }
  }
  return filled;
}

}  // namespace

// Lookup order: first the library codes for this call, then a rejection of anything above 0xFFFF,
// then the first ISO row whose masked bits match. Because the first match wins, exact rows must
// come before the SW1-wide rows they refine. For example, 0x6101 hits its own exact row, while
// 0x6105 misses the exact 0x6100 and 0x6101 rows and matches the kSw1 row, giving "5 more bytes".
Meaning Explain(std::uint32_t statusWord, Call call) {
  const auto library = std::ranges::find_if(kLibraryRows, [&](const LibraryRow& row) {
    return row.code == statusWord && row.givenBy[static_cast<std::size_t>(call)];
  });
  // fromLibrary is true only on this path, and every library code is reported as an error.
  if (library != kLibraryRows.end()) return {Severity::kError, true, std::string(library->text)};

  if (statusWord > 0xFFFF) return {Severity::kError, false, "not a status word"};
  const auto sw = static_cast<std::uint16_t>(statusWord);
  const auto iso =
      std::ranges::find_if(kIsoRows, [&](const Row& row) { return (sw & row.mask) == row.value; });
  if (iso != kIsoRows.end()) {
    // The low byte is SW2, which is the value Fill writes into the text.
    return {iso->severity, false, Fill(iso->text, static_cast<std::uint8_t>(sw))};
  }
  // A 16-bit word that no row matches, such as 0x9100, is reported as an error.
  return {Severity::kError, false, "unknown status word"};
}

std::string_view SeverityName(Severity severity) {
  switch (severity) {
    case Severity::kSuccess:
      return "success";
    case Severity::kWarning:
      return "warning";
    case Severity::kError:
      return "error";
  }
  // This return is reached only for a Severity value outside the three enumerators, which is named
  // like an error.
  return "error";
}

}  // namespace talven::tool

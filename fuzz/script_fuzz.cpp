// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// talven's APDU script reader on any text: it either refuses the script with
// a message or gives APDUs of 4 to 255 bytes (the limits it claims), on lines
// numbered in order within the text, each with an expected status word whose
// digits are whole hex digits or "x" and which matches its own value.
//
// Input: the whole of it is the script.
#include <sstream>
#include <string>

#include "fuzz/fuzz_support.h"
#include "tools/talven/apdu.h"
#include "tools/talven/errors.h"
#include "tools/talven/script.h"

namespace talven::fuzz {
namespace {

void Run(const std::string& text) {
  std::istringstream in(text);
  std::vector<tool::ScriptLine> lines;
  try {
    lines = tool::ParseScript(in);
  } catch (const tool::ToolError& error) {
    FUZZ_CHECK(error.ExitCode() == tool::kExitUsage && error.what()[0] != '\0');
    return;
  }
  FUZZ_CHECK(!lines.empty());
  const auto textLines = static_cast<int>(std::count(text.begin(), text.end(), '\n') + 1);
  int previous = 0;
  for (const tool::ScriptLine& line : lines) {
    FUZZ_CHECK(line.apdu.size() >= tool::kMinApdu && line.apdu.size() <= tool::kMaxApdu);
    FUZZ_CHECK(line.number > previous && line.number <= textLines);
    previous = line.number;
    if (!line.expected) continue;
    const tool::ExpectedStatusWord& expected = *line.expected;
    FUZZ_CHECK((expected.value & ~expected.mask) == 0);
    for (int shift = 0; shift < 16; shift += 4) {
      const unsigned nibble = (expected.mask >> shift) & 0x0Fu;
      FUZZ_CHECK(nibble == 0 || nibble == 0x0F);
    }
    FUZZ_CHECK(expected.Matches(expected.value));
    FUZZ_CHECK(!expected.Matches(0x10000u | expected.value));
  }
}

}  // namespace
}  // namespace talven::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  talven::fuzz::Run(std::string(reinterpret_cast<const char*>(data), size));
  return 0;
}

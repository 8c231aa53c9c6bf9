// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
#include "tools/talven/status_words.h"

#include <gtest/gtest.h>

namespace talven::tool {
namespace {

// Explain takes the status word together with the call it answered and gives text, severity, and
// whether the code is the library's own rather than an ISO one. Counts in the text are decimal: 61
// 80 gives 128 bytes, and 6C 10 gives Le 16. "byte waits" is singular for one byte, and 63 Cx
// reports x tries left as a warning.
TEST(StatusWordsTest, ExplainsIsoStatusWordsAndTheLibrarysOwnCodes) {
  const struct {
    std::uint32_t sw;
    Call call;
    Severity severity;
    bool fromLibrary;
    const char* text;
  } cases[] = {
      {0x9000, Call::kTransmit, Severity::kSuccess, false, "success"},
      {0x6105, Call::kTransmit, Severity::kSuccess, false,
       "success, 5 more bytes wait for GET RESPONSE"},
      {0x6101, Call::kTransmit, Severity::kSuccess, false,
       "success, 1 more byte waits for GET RESPONSE"},
      {0x6C10, Call::kTransmit, Severity::kError, false, "wrong Le field: the right Le is 16"},
      {0x6A82, Call::kTransmit, Severity::kError, false, "file or application not found"},
      {0x6A99, Call::kTransmit, Severity::kError, false, "wrong parameters P1-P2"},
      {0x63C2, Call::kTransmit, Severity::kWarning, false, "warning: counter is 2 (tries left)"},
      {0x6982, Call::kTransmit, Severity::kError, false, "security status not satisfied"},
      {0x9001, Call::kTransmit, Severity::kError, false, "unknown status word"},
      // The same codes mean different things for different calls.
      {0x6200, Call::kTransmit, Severity::kWarning, false,
       "warning: no information given, memory unchanged"},
      {0x6200, Call::kCardReset, Severity::kError, true,
       "no card: the card image was missing at open"},
      {0x6180, Call::kTransmit, Severity::kSuccess, false,
       "success, 128 more bytes wait for GET RESPONSE"},
      {0x6201, Call::kTransmit, Severity::kError, true,
       "no open reader has this handle, or a required argument is missing"},
  };
  for (const auto& c : cases) {
    // 0x6200 shows the call decides the meaning: after a transmit it is an ISO warning, and after
    // a card reset it is the library's no-card error. 0x6201 is the library's own code even on a
    // transmit.
    const Meaning meaning = Explain(c.sw, c.call);
    EXPECT_EQ(meaning.text, c.text) << std::hex << c.sw;
    EXPECT_EQ(meaning.severity, c.severity) << std::hex << c.sw;
    EXPECT_EQ(meaning.fromLibrary, c.fromLibrary) << std::hex << c.sw;
  }
  // 0xFFFF is the library's code for a reader that did not answer.
  EXPECT_TRUE(Explain(0xFFFF, Call::kTransmit).fromLibrary);
  EXPECT_NE(Explain(0xFFFF, Call::kTransmit).text.find("did not answer"), std::string::npos);
}

}  // namespace
}  // namespace talven::tool

// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// The numbers that the exports answer for each Answer: every fault of the
// library's own becomes the number the public header names for it, and a
// status word that came is passed on as it came, whatever its value.
#include "api/result_codes.h"

#include <gtest/gtest.h>

#include "talvenreader.h"
#include "tests/support/answer_printer.h"

namespace talven {
namespace {

TEST(ResultCodes, EachFaultHasItsNumberAndAStatusWordStaysAsItCame) {
  struct Case {
    Answer answer;
    std::uint32_t result;
  };
  for (const Case& c : {
           Case{Answer::Failure(Fault::kUnknownHandle), TALVEN_SW_NO_READER},
           Case{Answer::Failure(Fault::kNullPointer), TALVEN_SW_NO_READER},
           Case{Answer::Failure(Fault::kEmptyCommand), TALVEN_SW_NO_ANSWER},
           Case{Answer::Failure(Fault::kCommandTooLong), TALVEN_SW_NO_ANSWER},
           Case{Answer::Failure(Fault::kNoAnswer), TALVEN_SW_NO_ANSWER},
           Case{Answer::Failure(Fault::kAnswerTooLong), TALVEN_SW_NO_ANSWER},
           Case{Answer::Failure(Fault::kNoApduExchange), TALVEN_SW_NO_ANSWER},
           Case{Answer::Failure(Fault::kNoCard), TALVEN_SW_NO_CARD},
           Case{Answer::Failure(Fault::kCardImageError), TALVEN_SW_CARD_IMAGE_ERROR},
           Case{Answer::Success(), TALVEN_SW_SUCCESS},
           Case{Answer::StatusWord(0x6C, 0x10), 0x6C10},
           Case{Answer::StatusWord(0x0000), 0x0000},
           // The numbers of the faults, sent by a card or terminal.
           Case{Answer::StatusWord(0x6200), 0x6200},
           Case{Answer::StatusWord(0x6201), 0x6201},
           Case{Answer::StatusWord(0x6180), 0x6180},
           Case{Answer::StatusWord(0xFFFF), 0xFFFF},
       }) {
    SCOPED_TRACE(::testing::PrintToString(c.answer));
    EXPECT_EQ(api::StatusWordResult(c.answer), c.result);
  }
}

}  // namespace
}  // namespace talven

// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// The exported functions' own checks, before any reader kind is involved.
#include <gtest/gtest.h>

#include "talvenreader.h"

namespace {

// A handle of 0 is the failure answer. Both a null name and an empty name must get it.
TEST(EntryPoints, OpenRefusesNullAndEmptyNames) {
  EXPECT_EQ(CT_open(nullptr), 0u);
  EXPECT_EQ(CT_open(""), 0u);
}

// None of these handles was opened, so each call gets its refusal value. length is still 5
// afterwards, which shows that neither ICC call wrote the caller's length byte.
TEST(EntryPoints, UnknownHandlesAreAnsweredAndChangeNothing) {
  std::uint8_t length = 5;
  std::uint8_t buffer[8] = {};
  const std::uint8_t apdu[] = {0x00, 0x84, 0x00, 0x00, 0x08};
  for (ReaderHandle handle : {0u, 1u, 0x12345678u, 0xFFFFFFFFu}) {
    EXPECT_EQ(CT_close(handle), -1);
    EXPECT_EQ(CT_reset(handle), 0x6201u);
    EXPECT_EQ(ICC_reset(handle, &length, buffer), 0x6201u);
    EXPECT_EQ(ICC_tsi_api(handle, sizeof apdu, apdu, &length, buffer), 0x6201u);
  }
  EXPECT_EQ(length, 5);
}

// A null name or a null status pointer gives 10 and an empty name gives 20. In each refusal,
// status keeps its 7.
TEST(EntryPoints, GetReaderStatusChecksItsArguments) {
  std::int32_t status = 7;
  EXPECT_EQ(GetReaderStatus(nullptr, &status), 10);
  EXPECT_EQ(GetReaderStatus("COM1", nullptr), 10);
  EXPECT_EQ(GetReaderStatus("", &status), 20);
  EXPECT_EQ(status, 7);
}

// A name that fits no reader kind the tests know of gives a return of 0 with a status of 500.
TEST(EntryPoints, ASerialNameIsUndeterminedWithoutTouchingThePort) {
  std::int32_t status = 0;
  EXPECT_EQ(GetReaderStatus("no-such-port-anywhere", &status), 0);
  EXPECT_EQ(status, 500);
}

}  // namespace

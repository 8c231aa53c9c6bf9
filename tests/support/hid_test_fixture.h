// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// A fake HID platform in force for the length of a test, and checks that the
// code under test gave back every handle it took.
#pragma once

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "reader/usb_ids.h"
#include "tests/support/fake_hid_platform.h"

namespace talven::testing {

class HidFixture : public ::testing::Test {
 protected:
  // A device of the TR750 model (or another product of the vendor), 8-byte
  // reports.
  FakeHidPlatform::Device& AddReader(std::uint16_t productId = usb::kTr750ProductId,
                                     platform::HidReportLengths lengths = {8, 8}) {
    return fake.AddDevice(usb::kReaderVendorId, productId, lengths);
  }

  void TearDown() override {
    EXPECT_EQ(fake.StrayHandles(), 0) << "a handle was given back that was not live";
  }

  FakeHidPlatform fake;
  platform::ScopedPlatformOverride override_{fake};
};

}  // namespace talven::testing

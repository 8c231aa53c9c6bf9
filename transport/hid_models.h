// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// The readers of the HID models: one class per line of the models' table,
// reader/hid_models.inc (LinksafeReader, QbxReader, ...), each a HidReader
// that looks for the shared vendor ID and its model's product ID. The reader
// factory makes the class of the model that a name picks.
#pragma once

#include "reader/reader_models.h"
#include "transport/hid_reader.h"

namespace talven {

#define TALVEN_HID_VENDOR(vendorId)
#define TALVEN_HID_MODEL(readerClass, prefix, productId, description) \
  class readerClass final : public HidReader {                        \
   public:                                                            \
    readerClass() : HidReader(models::kHidVendorId, productId) {}     \
    ~readerClass() override = default;                                \
  };
#include "reader/hid_models.inc"
#undef TALVEN_HID_VENDOR
#undef TALVEN_HID_MODEL

}  // namespace talven

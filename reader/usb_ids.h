// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// USB identities of the HID reader models, by name, from the models' table
// (ProductIdOf does not compile for a prefix the table lacks): for code that
// names one particular model.
#pragma once

#include <cstdint>

#include "reader/reader_models.h"

namespace talven::usb {

inline constexpr std::uint16_t kReaderVendorId = models::kHidVendorId;

inline constexpr std::uint16_t kLinksafeProductId = models::ProductIdOf("LINKSAFE");
inline constexpr std::uint16_t kQbxProductId = models::ProductIdOf("QBX");
inline constexpr std::uint16_t kTr750pProductId = models::ProductIdOf("TR750P");
inline constexpr std::uint16_t kTr750ProductId = models::ProductIdOf("TR750");
inline constexpr std::uint16_t kRx200ProductId = models::ProductIdOf("RX200");

}  // namespace talven::usb

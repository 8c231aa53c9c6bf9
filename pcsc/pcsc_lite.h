// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// pcsc-lite's driver interface, whose header declares the IFDH* entry points
// without C linkage of its own.
#pragma once

#include <cstdint>

extern "C" {
#include <ifdhandler.h>
#include <reader.h>
}

namespace talven::pcsc {

// PC/SC part 10 (the reader features a client finds through
// CM_IOCTL_GET_FEATURE_REQUEST), by its own numbers: the feature that lists
// the reader's properties, and the tags of the properties this driver gives.
inline constexpr UCHAR kFeatureGetTlvProperties = 0x12;
inline constexpr UCHAR kPropertyMaxApduDataSize = 10;  // dwMaxAPDUDataSize
inline constexpr UCHAR kPropertyVendorId = 11;         // wIdVendor
inline constexpr UCHAR kPropertyProductId = 12;        // wIdProduct

// The control code that answers the properties. Each driver picks its own and
// names it in the feature list; this one lies where libccid puts its feature
// codes, SCARD_CTL_CODE(0x330000 + the feature's tag).
inline constexpr DWORD kGetTlvPropertiesControlCode =
    SCARD_CTL_CODE(0x330000 + kFeatureGetTlvProperties);

// SCARD_ATTR_CHANNEL_ID: 0xDDDDCCCC, the kind of channel DDDD and its number CCCC.
inline constexpr std::uint32_t kSerialChannel = 0x0001;
inline constexpr std::uint32_t kUsbChannel = 0x0020;

#ifdef FEATURE_GET_TLV_PROPERTIES  // where pcsc-lite names them too, they agree
static_assert(kFeatureGetTlvProperties == FEATURE_GET_TLV_PROPERTIES);
static_assert(kPropertyMaxApduDataSize == PCSCv2_PART10_PROPERTY_dwMaxAPDUDataSize);
static_assert(kPropertyVendorId == PCSCv2_PART10_PROPERTY_wIdVendor);
static_assert(kPropertyProductId == PCSCv2_PART10_PROPERTY_wIdProduct);
#endif

}  // namespace talven::pcsc

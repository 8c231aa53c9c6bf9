// USB identities of the HID reader models.
#pragma once

#include <cstdint>

namespace talven::usb {

// The one vendor ID that all five HID models share.
inline constexpr std::uint16_t kReaderVendorId = 0x2B7C;

inline constexpr std::uint16_t kLinksafeProductId = 0xDD02;
inline constexpr std::uint16_t kQbxProductId = 0xDD01;
inline constexpr std::uint16_t kTr750pProductId = 0xEE02;
inline constexpr std::uint16_t kTr750ProductId = 0xEE01;
inline constexpr std::uint16_t kRx200ProductId = 0xDD04;

}  // namespace talven::usb

// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// Every kind of reader, made here: the one place above the reader kinds
// (transport/, filecard/) that knows them all, for the entry points and the
// PC/SC driver.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/platform.h"
#include "reader/reader.h"

namespace talven {

// A new reader object of the kind that the name's prefix picks, or null for a
// null or empty name or when memory runs out. Ownership passes to the caller.
std::unique_ptr<Reader> CreateReader(const char* name);

// A file-backed card whose card images lie in `directory` (empty: the current
// directory); the name rules stay those of FILECARD<n>. Throws std::bad_alloc
// when memory runs out, as the copy of the directory would.
std::unique_ptr<Reader> CreateFileCardReader(std::string directory);

// A reader of the HID model with USB product ID `productId` that takes only
// the device at `where`; null when no model has that product ID. Throws
// std::bad_alloc when memory runs out.
std::unique_ptr<Reader> CreateUsbReader(std::uint32_t productId,
                                        const platform::UsbInterfaceLocation& where);

}  // namespace talven

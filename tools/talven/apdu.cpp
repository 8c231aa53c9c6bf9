// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
#include "tools/talven/apdu.h"

#include "tools/talven/english.h"
#include "tools/talven/errors.h"

namespace talven::tool {

// ParseHex runs first, so malformed hex throws before either bound is tested. An empty input fails
// the lower bound and is reported as too short.
Bytes ParseApdu(std::string_view text) {
  Bytes apdu = ParseHex(text);
  if (apdu.size() > kMaxApdu) {
    throw InputError("APDU too long: " + CountOf(apdu.size(), "byte") + ", at most " +
                     std::to_string(kMaxApdu));
  }
  if (apdu.size() < kMinApdu) {
    throw InputError("APDU too short: " + CountOf(apdu.size(), "byte") +
                     "; a command APDU has at least CLA INS P1 P2");
  }
  return apdu;
}

}  // namespace talven::tool

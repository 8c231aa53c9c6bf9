#include "tools/talven/apdu.h"

#include "tools/talven/errors.h"

namespace talven::tool {
namespace {

std::string CountOfBytes(std::size_t count) {
  return std::to_string(count) + (count == 1 ? " byte" : " bytes");
}

}  // namespace

Bytes ParseApdu(std::string_view text) {
  Bytes apdu = ParseHex(text);
  if (apdu.size() > kMaxApdu) {
    throw InputError("APDU too long: " + CountOfBytes(apdu.size()) + ", at most " +
                     std::to_string(kMaxApdu));
  }
  if (apdu.size() < kMinApdu) {
    throw InputError("APDU too short: " + CountOfBytes(apdu.size()) +
                     "; a command APDU has at least CLA INS P1 P2");
  }
  return apdu;
}

}  // namespace talven::tool

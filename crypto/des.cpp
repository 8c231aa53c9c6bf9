#include "crypto/des.h"

namespace talven::des {

// The cipher itself comes with the DES work; until then the block is left as it is.
void DesBlock(Direction /*direction*/, std::span<std::uint8_t, 8> /*block*/,
              std::span<const std::uint8_t, 8> /*key*/) noexcept {}

}  // namespace talven::des

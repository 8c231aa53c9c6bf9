#include "tools/talven/system_text.h"

namespace talven::tool {

std::string SystemTextToUtf8(std::string_view text) {
  return std::string(text);
}

}  // namespace talven::tool

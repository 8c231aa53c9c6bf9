#include "platform/caller_error.h"

#include "platform/windows/windows_support.h"

namespace talven::platform {

CallerErrorKeeper::CallerErrorKeeper() noexcept : saved_(::GetLastError()) {}

CallerErrorKeeper::~CallerErrorKeeper() {
  ::SetLastError(saved_);
}

}  // namespace talven::platform

#pragma once

#include <memory>

#include "reader/reader.h"

namespace talven {

// A new reader object of the kind that the name's prefix picks, or null for a
// null or empty name or when memory runs out. Ownership passes to the caller.
std::unique_ptr<Reader> CreateReader(const char* name);

}  // namespace talven

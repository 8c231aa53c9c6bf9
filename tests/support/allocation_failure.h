// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// Makes the program's heap allocations fail on demand: while a
// FailAllocations object lives, the chosen allocation on this thread and every
// one after it fail (std::bad_alloc, or null from the nothrow forms).
#pragma once

#include <cstddef>

namespace talven::testing {

class FailAllocations {
 public:
  // Lets `successes` allocations through, then fails the rest.
  explicit FailAllocations(std::size_t successes);
  ~FailAllocations();
  FailAllocations(const FailAllocations&) = delete;
  FailAllocations& operator=(const FailAllocations&) = delete;
};

}  // namespace talven::testing

// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// Replaces the global allocation functions of the test program.
#include "tests/support/allocation_failure.h"

#include <cstdlib>
#include <new>

namespace talven::testing {
namespace {

// The state is per thread, so allocations on other threads are never failed.
thread_local bool t_armed = false;
thread_local std::size_t t_successes = 0;

// The countdown means that with 2 successes, the third allocation fails, and so does every one
// after it until the object is destroyed.
bool ShouldFail() {
  if (!t_armed) return false;
  if (t_successes == 0) return true;
  --t_successes;
  return false;
}

void* Allocate(std::size_t size) noexcept {
  if (ShouldFail()) return nullptr;
  // A zero-byte request asks malloc for 1 byte, because malloc(0) may return null, which would
  // read as a failure.
  return std::malloc(size == 0 ? 1 : size);
}

}  // namespace

FailAllocations::FailAllocations(std::size_t successes) {
  t_successes = successes;
  t_armed = true;
}

FailAllocations::~FailAllocations() {
  t_armed = false;
}

}  // namespace talven::testing

// The throwing forms turn a null from Allocate into std::bad_alloc; the nothrow forms pass the
// null on.
void* operator new(std::size_t size) {
  if (void* p = talven::testing::Allocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  if (void* p = talven::testing::Allocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return talven::testing::Allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return talven::testing::Allocate(size);
}
// Every form of new gets its memory from std::malloc, so every form of delete gives it back with
// std::free.
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}

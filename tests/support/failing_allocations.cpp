/*
 * Replaces the global operator new with one that throws std::bad_alloc for sizes at or above a
 * limit, which FailingAllocations lowers while it lives.
 */
#include "support/failing_allocations.h"

#include <atomic>
#include <cstdlib>
#include <limits>
#include <new>

namespace {

std::atomic<std::size_t> failFrom = std::numeric_limits<std::size_t>::max();

}  // namespace

void* operator new(std::size_t size) {
  if (size >= failFrom.load(std::memory_order_relaxed)) throw std::bad_alloc();
  // malloc(0) may return null, which would look like a failure, so a size of zero asks for one
  // byte.
  if (void* memory = std::malloc(size ? size : 1)) return memory;
  throw std::bad_alloc();
}

void operator delete(void* memory) noexcept {
  std::free(memory);
}

void operator delete(void* memory, std::size_t) noexcept {
  std::free(memory);
}

namespace kivano::test {

FailingAllocations::FailingAllocations(std::size_t fromBytes) {
  failFrom = fromBytes;
}

FailingAllocations::~FailingAllocations() {
  failFrom = std::numeric_limits<std::size_t>::max();
}

}  // namespace kivano::test

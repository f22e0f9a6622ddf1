// Memory that runs out, on purpose: while armed, every allocation through operator new of at
// least a given size fails with std::bad_alloc, as it would on a machine out of memory. Linking
// this replaces the global operator new of the test program.
#pragma once

#include <cstddef>

namespace kivano::test {

class FailingAllocations {
 public:
  explicit FailingAllocations(std::size_t fromBytes);  // armed from here ...
  ~FailingAllocations();                               // ... to here
  FailingAllocations(const FailingAllocations&) = delete;
  FailingAllocations& operator=(const FailingAllocations&) = delete;
};

}  // namespace kivano::test

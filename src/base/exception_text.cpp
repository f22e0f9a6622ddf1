/*
 * Rethrows a captured exception so that the catch clauses can sort it by type.
 */
#include "base/exception_text.h"

namespace kivano {

std::string describeException(std::exception_ptr failure) {
  try {
    // The pointer must not be null: rethrowing null is undefined.
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
  }
  return std::string(kUnknownExceptionText);
}

}  // namespace kivano

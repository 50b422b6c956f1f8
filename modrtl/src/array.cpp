// Dynamic arrays of 16-bit integers.
#include "modrtl.h"

namespace modrtl {

void IntegerArray::OutOfRange() { RunTimeError({"subscript out of range"}); }

void IntegerArray::Locked() { RunTimeError({"array is locked"}); }

void IntegerArray::Lock() { ++locks_; }

void IntegerArray::Unlock() {
  if (locks_ == 0) RunTimeError({"array is not locked"});
  --locks_;
}

void* IntegerArray::ElementAddress(Long index) {
  if (locks_ == 0) RunTimeError({"array must be locked while an element's address is in use"});
  return &elements_[Offset(index)];
}

void IntegerArray::Erase() {
  if (locks_ != 0) Locked();
  std::free(elements_);
  elements_ = nullptr;
  count_ = 0;
}

}  // namespace modrtl

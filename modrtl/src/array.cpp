// Dynamic arrays of 16-bit integers.
#include <stdexcept>

#include "modrtl.h"

namespace modrtl {

void IntegerArray::Create(Long lower, Long upper) {
  if (locks_ != 0) throw std::logic_error("array is locked");
  const Long length = upper - lower + 1;
  elements_.assign(static_cast<std::size_t>(length), 0);
  lower_ = lower;
}

void IntegerArray::OutOfRange() { throw std::out_of_range("subscript out of range"); }

void IntegerArray::Lock() { ++locks_; }

void IntegerArray::Unlock() {
  if (locks_ == 0) throw std::logic_error("array is not locked");
  --locks_;
}

void* IntegerArray::ElementAddress(Long index) {
  if (locks_ == 0) throw std::logic_error("array must be locked while an element's address is in use");
  return &elements_[Offset(index)];
}

void IntegerArray::Erase() {
  if (locks_ != 0) throw std::logic_error("array is locked");
  elements_ = {};
}

}  // namespace modrtl

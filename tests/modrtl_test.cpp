// The parts of Moravane's run-time library whose faults the process tests
// would only show indirectly.
#include <gtest/gtest.h>

#include "modrtl.h"

namespace {

TEST(IntegerToText, WholeRange) {
  EXPECT_EQ(modrtl::IntegerToText(-32768), u"-32768");
  EXPECT_EQ(modrtl::IntegerToText(0), u"0");
  EXPECT_EQ(modrtl::IntegerToText(32767), u"32767");
}

TEST(Ansi, RoundTripKeepsTextAndLength) {
  const modrtl::WideString text = u"a: 45, b: 45\r\n";
  EXPECT_EQ(modrtl::ToAnsi(text), "a: 45, b: 45\r\n");
  EXPECT_EQ(modrtl::FromAnsi(modrtl::ToAnsi(text)), text);
  EXPECT_EQ(modrtl::ToAnsi(modrtl::WideString(1, u'\0')), std::string(1, '\0'));
  // A character no code page here has stands as one "?".
  EXPECT_EQ(modrtl::ToAnsi(u"x\u4E2Dy"), "x?y");
}

TEST(FixedString1, AssignmentCutsOrFillsToOneCharacter) {
  modrtl::FixedString1 key;
  EXPECT_EQ(key.Value(), modrtl::WideString(1, u'\0'));
  key = u"xyz";
  EXPECT_EQ(key.Value(), u"x");
  key = u"";
  EXPECT_EQ(key.Value(), u" ");
}

TEST(IntegerArray, ZeroFilledBoundsChecked) {
  modrtl::IntegerArray array;
  array.Create(0, 999);
  EXPECT_EQ(array[999], 0);
  EXPECT_THROW(array[1000], std::out_of_range);
  EXPECT_THROW(array.ElementAddress(0), std::logic_error) << "only while locked";
  array.Lock();
  EXPECT_EQ(array.ElementAddress(1), &array[1]);
  array.Unlock();
  array.Erase();
  EXPECT_THROW(array[0], std::out_of_range);
}

int resolutions = 0;

int Answer(int value) { return value + 1; }

modrtl::Procedure CountingResolver(const char* /*library*/, const char* /*function*/) {
  ++resolutions;
  return reinterpret_cast<modrtl::Procedure>(&Answer);
}

TEST(External, ResolvedOnceThenServedFromTheCache) {
  modrtl::External<int (*)(int)> answer{"Library", "Answer", CountingResolver};
  EXPECT_EQ(resolutions, 0) << "nothing is resolved before the first call";
  EXPECT_EQ(answer(41), 42);
  EXPECT_EQ(answer(1), 2);
  EXPECT_EQ(resolutions, 1);
}

}  // namespace

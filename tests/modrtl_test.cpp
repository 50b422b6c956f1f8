// The parts of Moravane's run-time library whose faults the process tests
// would only show indirectly.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "modrtl.h"

namespace {

TEST(IntegerToText, WholeRange) {
  EXPECT_EQ(modrtl::IntegerToText(-32768), u"-32768");
  EXPECT_EQ(modrtl::IntegerToText(0), u"0");
  EXPECT_EQ(modrtl::IntegerToText(32767), u"32767");
}

std::u16string Text(const modrtl::WideString& text) { return {text.data(), text.size()}; }

// Short strings live inside the string object, longer ones on the heap:
// every way of making, copying and moving one must keep its characters,
// on both sides of that line and across it.
TEST(WideString, KeepsItsCharactersOnEitherSideOfTheHeapLine) {
  const std::u16string pieces = u"0123456789abcdefghijklmnopqrstuvwxyz";
  for (const std::size_t length : {0, 1, 14, 15, 16, 17, 36}) {
    SCOPED_TRACE(length);
    const std::u16string expected = pieces.substr(0, length);
    modrtl::WideString built;
    for (std::size_t done = 0; done < length; done += 7) {
      built = built + modrtl::WideString(pieces.data() + done, std::min<std::size_t>(7, length - done));
    }
    EXPECT_EQ(Text(built), expected);
    EXPECT_EQ(built.data()[length], u'\0') << "closing NUL";
    modrtl::WideString copy = built;
    modrtl::WideString moved = std::move(copy);
    EXPECT_EQ(Text(moved), expected);
    EXPECT_TRUE(copy.empty()) << "a string moved from is empty";  // NOLINT(bugprone-use-after-move)
    copy = moved;
    moved = modrtl::WideString(u"x");
    EXPECT_EQ(Text(copy), expected);
    EXPECT_EQ(Text(u"<" + copy + u">"), u"<" + expected + u">");
    EXPECT_EQ(modrtl::Len(copy), static_cast<modrtl::Long>(length));
  }
}

TEST(Compare, ByCharacterCode) {
  EXPECT_EQ(modrtl::Compare(u"\r", modrtl::Cr), 0);
  EXPECT_LT(modrtl::Compare(u"a", u"b"), 0);
  EXPECT_LT(modrtl::Compare(u"a", u"ab"), 0);
  EXPECT_GT(modrtl::Compare(u"\u00E9", u"z"), 0);
  EXPECT_EQ(modrtl::Compare(u"", u""), 0);
}

TEST(Ansi, RoundTripKeepsTextAndLength) {
  const modrtl::WideString text = u"a: 45, b: 45\r\n";
  EXPECT_EQ(modrtl::ToAnsi(text), "a: 45, b: 45\r\n");
  EXPECT_EQ(modrtl::FromAnsi(modrtl::ToAnsi(text)), text);
  EXPECT_EQ(modrtl::ToAnsi(modrtl::WideString(1, u'\0')), modrtl::AnsiString(1, '\0'));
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

TEST(IntegerArray, ZeroFilledAndAddressedWhileLocked) {
  modrtl::IntegerArray array;
  array.Create(-2, 997);
  EXPECT_EQ(array[-2], 0);
  EXPECT_EQ(array[997], 0);
  array[997] = 1234;
  array.Lock();
  EXPECT_EQ(array.ElementAddress(997), &array[997]);
  array.Unlock();
  array.Create(0, -1);
  array.Erase();
}

// Misuse is a run-time error: a message on standard error and exit status 1.
TEST(IntegerArrayDeathTest, MisuseEndsTheProgram) {
  const auto ends = [](void (*misuse)(modrtl::IntegerArray&), const char* message) {
    EXPECT_EXIT(
        {
          modrtl::IntegerArray array;
          array.Create(0, 999);
          misuse(array);
        },
        testing::ExitedWithCode(1), message);
  };
  ends([](modrtl::IntegerArray& array) { array[1000] = 1; }, "^subscript out of range\n$");
  ends([](modrtl::IntegerArray& array) { array[-1] = 1; }, "^subscript out of range\n$");
  ends([](modrtl::IntegerArray& array) { array.ElementAddress(0); }, "must be locked");
  ends([](modrtl::IntegerArray& array) { array.Unlock(); }, "not locked");
  ends(
      [](modrtl::IntegerArray& array) {
        array.Lock();
        array.Erase();
      },
      "array is locked");
  ends(
      [](modrtl::IntegerArray& array) {
        array.Erase();
        array[0] = 1;
      },
      "subscript out of range");
  ends([](modrtl::IntegerArray& array) { array.Create(5, 3); }, "subscript out of range");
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

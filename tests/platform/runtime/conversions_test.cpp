/*
 * Checks the edges of the conversions: which text toLong accepts, which it refuses as a type
 * mismatch or as an overflow, where toInteger stops narrowing, and which numbers the errors carry.
 */
#include "platform/runtime/conversions.h"

#include <gtest/gtest.h>

#include "platform/runtime/runtime_errors.h"

using namespace brisola::runtime;

TEST(ToLong, AcceptsDecimalNumbersInTheSignedRange) {
  struct Case {
    const char* text;
    int32_t value;
  } cases[] = {{"0", 0},
               {"1234", 1234},
               {" 42 ", 42},
               {"-7", -7},
               {"+7", 7},
               {"2147483647", 2147483647},
               {"-2147483648", INT32_MIN},
               {"000000000000000001", 1}};
  for (const auto& c : cases) EXPECT_EQ(toLong(c.text), c.value) << c.text;
}

TEST(ToLong, TextThatIsNotANumberIsATypeMismatch) {
  for (const char* text : {"", " ", "-", "12a", "1 2", "0x10", "1.5", "\x01"})
    EXPECT_THROW(toLong(text), TypeMismatchError) << '"' << text << '"';
}

TEST(ToLong, NumbersOutsideTheRangeOverflow) {
  // These are well-formed numbers, so the error is an overflow and not a type mismatch. The first
  // two miss the range by one.
  for (const char* text : {"2147483648", "-2147483649", "99999999999999999999999999"})
    EXPECT_THROW(toLong(text), OverflowError) << text;
}

TEST(ToInteger, NarrowsOrOverflows) {
  // The limits are those of a signed 16-bit number, tested on both sides.
  EXPECT_EQ(toInteger(-32768), -32768);
  EXPECT_EQ(toInteger(32767), 32767);
  EXPECT_THROW(toInteger(32768), OverflowError);
  EXPECT_THROW(toInteger(-32769), OverflowError);
}

TEST(RuntimeErrors, CarryThePlatformNumbers) {
  EXPECT_EQ(OverflowError().number(), 6);
  EXPECT_EQ(TypeMismatchError().number(), 13);
  EXPECT_EQ(ObjectNotSetError().number(), 91);
}

#include <gtest/gtest.h>

#include "util/Encoding.h"

using velmo::util::Cp1251ToUtf8;
using velmo::util::SanitizeUtf8;
using velmo::util::Utf8ToCp1251;

TEST(Encoding, ConvertsCyrillicBothWays) {
    const std::string utf8 = "Склад ёЁ №";
    const std::string cp1251 = Utf8ToCp1251(utf8);
    EXPECT_EQ(cp1251, "\xD1\xEA\xEB\xE0\xE4 \xB8\xA8 \xB9");
    EXPECT_EQ(Cp1251ToUtf8(cp1251), utf8);
}

TEST(Encoding, ReplacesWhatTheCodePageLacks) {
    EXPECT_EQ(Utf8ToCp1251("a€b"),
              "a\x88"
              "b");  // the euro sign exists in 1251
    EXPECT_EQ(Utf8ToCp1251("a中b"), "a?b");
    EXPECT_EQ(Utf8ToCp1251("a\xFF"
                           "b"),
              "a?b");
}

TEST(SanitizeUtf8, KeepsValidTextAndReplacesBrokenBytes) {
    EXPECT_EQ(SanitizeUtf8("Деревня 1"), "Деревня 1");
    EXPECT_EQ(SanitizeUtf8("a\xC3"), "a\xEF\xBF\xBD");
    EXPECT_EQ(SanitizeUtf8("\xC0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD");                  // overlong NUL
    EXPECT_EQ(SanitizeUtf8("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");  // surrogate
    EXPECT_EQ(SanitizeUtf8(std::string("a\0b", 3)), std::string("a\0b", 3));
}

#include <gtest/gtest.h>

#include "util/Encoding.h"

using velmo::util::Cp1251ToUtf8;
using velmo::util::MakeValidUtf8;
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

// Pages are long and mostly ASCII, skipped 32 and eight bytes at a time: a broken byte is found
// wherever it falls in or after such a run, and the valid text around it is kept, by both the
// copying and the in-place form.
TEST(SanitizeUtf8, FindsBrokenBytesAnywhereInLongText) {
    const std::string cell = "<td class=\"name\">Village</td>";  // 30 bytes
    const std::string ascii = cell + cell + cell;
    const std::string kReplacement = "\xEF\xBF\xBD";
    const auto bothForms = [](const std::string& text) {
        std::string inPlace = text;
        MakeValidUtf8(inPlace);
        const std::string copied = SanitizeUtf8(text);
        EXPECT_EQ(inPlace, copied);
        return copied;
    };
    for (size_t at = 0; at <= ascii.size(); ++at) {
        SCOPED_TRACE(at);
        const std::string head = ascii.substr(0, at);
        const std::string tail = ascii.substr(at);
        EXPECT_EQ(bothForms(head + "\xFF" + tail), head + kReplacement + tail);
        EXPECT_EQ(bothForms(head + "Ж" + tail), head + "Ж" + tail);
        EXPECT_EQ(bothForms(head + "\xD0" + tail), head + kReplacement + tail);  // cut sequence
        EXPECT_EQ(bothForms(head + "\xF0\x9F\x98\x80" + tail), head + "\xF0\x9F\x98\x80" + tail);
        EXPECT_EQ(bothForms(head + "\xFF\xFE" + tail + "\xC3"),
                  head + kReplacement + kReplacement + tail + kReplacement);
    }
    EXPECT_EQ(bothForms(ascii + "\xE2\x82"), ascii + kReplacement + kReplacement);  // cut at the end
    EXPECT_EQ(bothForms(""), "");
}

/*
 * Checks how "name=value" lines become a form body, with one table of inputs and exact outputs.
 * Names pass unchanged and values are percent-encoded byte by byte. Two or more lines each end in
 * &, a lone line does not.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "session/Transport.h"

using velmo::session::EncodeFormBody;

namespace {

struct Case {
    const char* name;
    std::vector<std::string> fields;
    std::string body;
};

// The dot is encoded in a value (a.b gives a%2Eb) but kept in a name (s1.x). In "a==b" the second
// = already belongs to the value, hence "a=%3Db".
TEST(EncodeFormBody, EncodesValuesAndKeepsNames) {
    // clang-format off
    const Case cases[] = {
        {"single line, no trailing &", {"a=1"},                          "a=1"},
        {"blank becomes plus",         {"a=x y"},                        "a=x+y"},
        {"ampersand and equals",       {"a=&", "b=x=y"},                 "a=%26&b=x%3Dy&"},
        {"name sent unchanged",        {"s1.x=0", "n-m_1=a.b"},          "s1.x=0&n-m_1=a%2Eb&"},
        {"Cyrillic UTF-8 bytes",       {"имя=Вася"},                     "имя=%D0%92%D0%B0%D1%81%D1%8F"},
        {"empty value sent as is",     {"x=", "=", "autologin=ja"},      "x=&=&autologin=ja&"},
        {"three lines",                {"a=1", "b=2", "c=3"},            "a=1&b=2&c=3&"},
        {"marks become hex",           {"p=:/?%+~*"},                    "p=%3A%2F%3F%25%2B%7E%2A"},
        {"upper-case hex",             {"p=\xff\x0a"},                   "p=%FF%0A"},
        {"only the first = splits",    {"a==b"},                         "a=%3Db"},
        {"no lines",                   {},                               ""},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(EncodeFormBody(c.fields), c.body);
    }
}

}  // namespace

/*
 * Checks the build queue, which is kept as one text of items that each end in ';': a slot number,
 * a number with '&' and a building name, or auto. The functions work directly on that text: items
 * are appended at the end, the head is read and removed, and an item of the other kind can be
 * moved to the front. An attempt works on a copy of the queue, so its result is then merged with
 * an edit the user may have changed meanwhile. Most tests are tables of a text before and after,
 * and a few chain two functions to show that one reads what the other writes.
 */
#include <gtest/gtest.h>

#include "construction/BuildQueue.h"

using namespace velmo::construction;

namespace {

// The unused fields are checked too: slot is 0 for None, Auto and Invalid, and the name is empty
// for everything but NewBuilding.
struct HeadCase {
    const char* name;
    std::string queue;
    QueueItemKind kind;
    int32_t slot;
    std::string itemName;
};

// clang-format off
const HeadCase kHeadCases[] = {
    {"no ';' is an empty queue",        "5",             QueueItemKind::None,        0,  ""},
    {"empty text",                      "",              QueueItemKind::None,        0,  ""},
    {"text after the last ';'",         "5;7",           QueueItemKind::Slot,        5,  ""},
    {"empty head item",                 ";5;",           QueueItemKind::Invalid,     0,  ""},
    {"auto",                            "auto;3;",       QueueItemKind::Auto,        0,  ""},
    {"auto is lower case only",         "Auto;",         QueueItemKind::Invalid,     0,  ""},
    {"auto with a name is no auto",     "auto&x;",       QueueItemKind::Invalid,     0,  ""},
    {"empty name is a plain slot",      "25&;",          QueueItemKind::Slot,        25, ""},
    {"unterminated empty name",         "25&",           QueueItemKind::None,        0,  ""},
    {"new building",                    "21&Склад;auto;", QueueItemKind::NewBuilding, 21, "Склад"},
    {"name runs to the ';'",            "21&a&b c;",     QueueItemKind::NewBuilding, 21, "a&b c"},
    {"above the last slot",             "41;",           QueueItemKind::Invalid,     0,  ""},
    {"letters",                         "x;",            QueueItemKind::Invalid,     0,  ""},
    {"leading zeros",                   "007;",          QueueItemKind::Slot,        7,  ""},
    {"many leading zeros",              "0000000000000040;", QueueItemKind::Slot,    40, ""},
    {"huge number",                     "99999999999999999999;", QueueItemKind::Invalid, 0, ""},
    {"slot 0 is a number",              "0;",            QueueItemKind::Slot,        0,  ""},
    {"sign",                            "-5;",           QueueItemKind::Invalid,     0,  ""},
    {"plus sign",                       "+5;",           QueueItemKind::Invalid,     0,  ""},
    {"leading blank",                   " 5;",           QueueItemKind::Invalid,     0,  ""},
    {"trailing blank",                  "5 ;",           QueueItemKind::Invalid,     0,  ""},
    {"slot part with letters",          "2x&Склад;",     QueueItemKind::Invalid,     0,  ""},
    {"empty slot part",                 "&Склад;",       QueueItemKind::Invalid,     0,  ""},
};
// clang-format on

TEST(HeadItem, ClassifiesTheTextBeforeTheFirstSemicolon) {
    // The head ends at the first ';' and its number at the first '&', so "21&a&b c;" is slot 21
    // with the name "a&b c". The number part must be digits only, with no sign or blank, and its
    // value at most 40. Leading zeros do not count, so a long run of digits can still mean 40,
    // while a number too big for any integer type must come out as Invalid and not wrap round into
    // the range.
    for (const HeadCase& c : kHeadCases) {
        SCOPED_TRACE(c.name);
        QueueItem head = HeadItem(c.queue);
        EXPECT_EQ(head.kind, c.kind);
        EXPECT_EQ(head.slot, c.slot);
        EXPECT_EQ(head.name, c.itemName);
    }
}

// The item's content plays no part in removal, so an empty head goes as well: ";5;" loses only its
// first ';'. Text without a ';' holds no finished item and stays as it is.
struct RemoveCase {
    const char* name;
    std::string queue;
    std::string expected;
};

const RemoveCase kRemoveCases[] = {
    {"first of two", "5;7", "7"},
    {"empty head item", ";5;", "5;"},
    {"no ';' stays", "5", "5"},
    {"auto", "auto;3;", "3;"},
    {"new building with its name", "21&Склад;3;", "3;"},
    {"last item", "3;", ""},
};

TEST(RemoveHeadItem, DeletesThroughTheFirstSemicolon) {
    for (const RemoveCase& c : kRemoveCases) {
        SCOPED_TRACE(c.name);
        std::string queue = c.queue;
        RemoveHeadItem(queue);
        EXPECT_EQ(queue, c.expected);
    }
}

// The returned text includes the ';', or is empty when nothing was removed. QueueAfterAttempt is
// given its consumed item in this same form.
TEST(RemoveHeadItem, ReturnsWhatItDeletes) {
    const std::pair<std::string, std::string> cases[] = {
        {"3;5;", "3;"}, {"21&Склад;", "21&Склад;"}, {";5;", ";"}, {"5", ""}, {"", ""}};
    for (const auto& [queue, head] : cases) {
        SCOPED_TRACE(queue);
        std::string left = queue;
        EXPECT_EQ(RemoveHeadItem(left), head);
        // Nothing may get lost or doubled: the removed part followed by the rest is the original
        // text.
        EXPECT_EQ(head + left, queue);
    }
}

// consumed need not be the head of before. In the promotion rows "5;22;24;" has 22 moved to the
// front and removed, which leaves "5;24;" with "22;" consumed.
struct WriteBackCase {
    const char* name;
    std::string current;  // the edit's text when the attempt ends
    std::string before;   // the working copy when the attempt began
    std::string after;    // and when it ended
    std::string consumed;
    std::string expected;
};

// clang-format off
const WriteBackCase kWriteBackCases[] = {
    {"untouched edit",                "3;5;",         "3;5;",    "5;",       "3;",       "5;"},
    {"appended meanwhile",            "3;5;auto;",    "3;5;",    "5;",       "3;",       "5;auto;"},
    {"unterminated tail grown",       "3;5;7",        "3;5",     "5",        "3;",       "5;7"},
    {"typed behind the head",         "3;9;5;",       "3;5;",    "5;",       "3;",       "9;5;"},
    {"replaced",                      "8;",           "3;5;",    "5;",       "3;",       "8;"},
    {"emptied",                       "",             "3;",      "",         "3;",       ""},
    {"second attempt's promotion",    "5;22;24;",     "5;22;24;", "5;24;",   "22;",      "5;24;"},
    {"promotion, appended meanwhile", "5;22;24;7;",   "5;22;24;", "5;24;",   "22;",      "5;24;7;"},
    {"automatic choice",              "5;",           "5;",      "",         "5;",       ""},
};
// clang-format on

TEST(QueueAfterAttempt, TakesOnlyTheConsumedItemAndKeepsWhatTheUserChanged) {
    for (const WriteBackCase& c : kWriteBackCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(QueueAfterAttempt(c.current, c.before, c.after, c.consumed), c.expected);
    }
}

TEST(AppendFieldItem, AddsTheIdAndASemicolonAtTheEnd) {
    std::string queue = "3;";
    AppendFieldItem(queue, "5");
    EXPECT_EQ(queue, "3;5;");
}

// The id is added without looking at what stands before it, so "3" and "5" become the single item
// "35;". For the id to stay an item of its own, the queue must be empty or end in ';'.
TEST(AppendFieldItem, RunsIntoAnUnterminatedItem) {
    std::string queue = "3";
    AppendFieldItem(queue, "5");
    EXPECT_EQ(queue, "35;");
}

// col0 supplies the slot number and col2 decides whether the slot is empty. The expected text
// includes the "3;" that each case starts with.
struct CentreCase {
    const char* name;
    std::string col0;
    std::string col2;
    std::string selectedName;
    std::string expected;
};

// The text of the mark is spelled out here instead of using kNewBuildingMark, so a changed
// constant shows up as a failure. One blank after it already makes the slot count as built on, and
// the name is left out. With nothing selected the item is "24&;", a form HeadItem reads as a plain
// slot.
const CentreCase kCentreCases[] = {
    {"empty slot takes the selected name", "21", "Новое здание", "Склад", "3;21&Склад;"},
    {"existing building ignores the selection", "22", "120-80-0-35", "Склад", "3;22;"},
    {"the mark must match exactly", "23", "Новое здание ", "Склад", "3;23;"},
    {"nothing selected gives an empty name", "24", "Новое здание", "", "3;24&;"},
};

TEST(AppendCentreItem, AddsANamedItemOnlyForAnEmptySlot) {
    for (const CentreCase& c : kCentreCases) {
        SCOPED_TRACE(c.name);
        std::string queue = "3;";
        AppendCentreItem(queue, c.col0, c.col2, c.selectedName);
        EXPECT_EQ(queue, c.expected);
    }
}

TEST(AppendCentreItem, NewBuildingItemReadsBackAsOne) {
    std::string queue;
    // The name may hold blanks or '&', but a ';' in it would end the item early when it is read
    // back.
    AppendCentreItem(queue, "21", std::string(kNewBuildingMark), "Главное здание");
    QueueItem head = HeadItem(queue);
    EXPECT_EQ(head.kind, QueueItemKind::NewBuilding);
    EXPECT_EQ(head.slot, 21);
    EXPECT_EQ(head.name, "Главное здание");
}

TEST(AppendAuto, AddsAutoAtTheEnd) {
    std::string queue = "3;";
    AppendAuto(queue);
    EXPECT_EQ(queue, "3;auto;");
    // With "3;" gone the appended item is the head, which shows that it is written in the exact
    // lower case HeadItem asks for.
    RemoveHeadItem(queue);
    EXPECT_EQ(HeadItem(queue).kind, QueueItemKind::Auto);
}

// Only the side of the border matters for attempted: up to 18 is a field, from 19 on the centre.
// Queue items are sorted the same way with no upper limit, so 41 counts as a centre number here
// although HeadItem calls it Invalid.
struct PromoteCase {
    const char* name;
    int attempted;
    std::string queue;
    std::string expected;
};

// clang-format off
const PromoteCase kPromoteCases[] = {
    {"centre item moves before fields",   3,  "3;5;22;24;",        "22;3;5;24;"},
    {"field attempted, centre follows",   3,  "3;23;",             "23;3;"},
    {"centre attempted, field follows",   23, "23;3;",             "3;23;"},
    {"first of the other kind only",      23, "23;5;3;",           "5;23;3;"},
    {"no other kind",                     3,  "4;5;",              "4;5;"},
    {"empty text",                        3,  "",                  ""},
    {"';' appended, nothing moves",       3,  "4;5",               "4;5;"},
    {"appended ';' completes an item",    3,  "4;22",              "22;4;"},
    {"18 is a field",                     19, "19;18;",            "18;19;"},
    {"19 is a centre slot",               18, "18;19;",            "19;18;"},
    {"new building keeps its name",       3,  "3;auto;22&Склад;",  "22&Склад;3;auto;"},
    {"items of no kind passed over",      3,  "auto;x;;-5;22;",    "22;auto;x;;-5;"},
    {"41 counts as a centre number",      3,  "5;41;",             "41;5;"},
    {"a huge number too",                 3,  "5;99999999999999999999;", "99999999999999999999;5;"},
    {"a number above 40 is no field",     23, "41;5;",             "5;41;"},
    {"leading zeros of a big number",     3,  "5;000123&x;",       "000123&x;5;"},
    {"only items of no kind",             23, "auto;x;",           "auto;x;"},
    {"leading zeros",                     3,  "3;022;",            "022;3;"},
    {"already at the head",               3,  "22;3;",             "22;3;"},
};
// clang-format on

TEST(PromoteOtherKind, MovesTheFirstItemOfTheOtherKindToTheHead) {
    for (const PromoteCase& c : kPromoteCases) {
        SCOPED_TRACE(c.name);
        std::string queue = c.queue;
        // Works in place and moves at most one item, text unchanged: "022" and "000123&x" keep
        // their zeros and name.
        PromoteOtherKind(c.attempted, queue);
        EXPECT_EQ(queue, c.expected);
    }
}

}  // namespace

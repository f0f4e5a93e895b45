#include <gtest/gtest.h>

#include "features/TaskResume.h"

using velmo::features::ParseResumeText;
using velmo::features::ResumeState;
using velmo::features::ResumeText;
using velmo::troops::FarmPhase;
using velmo::troops::FarmSendMode;
using velmo::troops::TFarmTask;

namespace {

// Names and cells with every character the file has to write around, and some Windows-1251 lacks.
ResumeState Sample() {
    ResumeState state;
    state.builds = {{0, "Велесово", false}, {2, "Заречье;100%\r\nконец", true}, {3, "Ёлки 🙂", false}};
    state.farms = {
        {1,
         "Новгородок",
         {{"Хутор; Лесной", "16", "-4", "Добрыня", "0:10:00", "t1=5&c=4&"}, {"", "", "", "", "", ""}}}};
    TFarmTask entry;
    entry.villageIndex = 1;
    entry.dueTime = 46005.123456789012;
    entry.sendMode = FarmSendMode::Individual;
    entry.phase = FarmPhase::Returning;
    entry.row = 2;
    entry.rowCount = 3;
    entry.target = "Хутор; Лесной";
    entry.sent = {"Хутор; Лесной", 16, -4, 0.006944444444444444, "t1=5&c=4&%"};
    state.entries = {{"Новгородок", entry}};
    return state;
}

TEST(ResumeText, GivesBackWhatItWroteNamesDueTimesAndAll) {
    const ResumeState state = Sample();
    const std::string text = ResumeText(state);
    // One line per build task, farm row and entry, after the header; no line broken by a name.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1 + 3 + 2 + 1);
    const std::optional<ResumeState> read = ParseResumeText(text);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->builds.size(), 3u);
    EXPECT_EQ(read->builds[1].name, "Заречье;100%\r\nконец");
    EXPECT_EQ(read->builds[2].name, "Ёлки 🙂");
    EXPECT_TRUE(read->builds[1].autoMode);
    ASSERT_EQ(read->entries.size(), 1u);
    // The due time comes back to the last bit: the entry is due when it was.
    EXPECT_EQ(read->entries[0].entry.dueTime, 46005.123456789012);
    EXPECT_EQ(read->entries[0].entry.sent.travelDays, 0.006944444444444444);
    EXPECT_EQ(*read, state);
    // An empty state is a file too.
    EXPECT_EQ(ParseResumeText(ResumeText({})), ResumeState{});
}

TEST(ResumeText, ADamagedFileGivesNothing) {
    const std::string good = ResumeText(Sample());
    const std::string header = "velmo_bot tasks 1\r\n";
    const std::string cases[] = {
        "",
        "something else\r\n",
        header + "build;1;Велесово\r\n",                              // no mode
        header + "build;x;Велесово;queue\r\n",                        // no village number
        header + "build;-1;Велесово;queue\r\n",                       // no village place
        header + "build;1;Велесово;later\r\n",                        // no mode it knows
        header + "farm;1;Новгородок;a;b\r\n",                         // a row of two cells
        header + "entry;1;Новгородок;0;0;1;1;x;a;a;1;2;0.1;t\r\n",    // a due time that is no number
        header + "entry;1;Новгородок;7;0;1;1;1.5;a;a;1;2;0.1;t\r\n",  // no such sending mode
        header + "build;1;Вел%2;queue\r\n",                           // a cut escape
        header + "task;1;Велесово;queue\r\n",                         // no such kind of line
        good.substr(0, good.size() / 2) + ";\r\n",
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(ParseResumeText(text).has_value());
    }
}

}  // namespace

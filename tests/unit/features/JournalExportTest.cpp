/*
 * Checks how journal events become a CSV file, from one cell up to a whole export. CsvCell makes a
 * text fit for a cell, CsvLine joins finished cells, and ExportJournalCsv writes the events of a
 * period under a heading row. The export returns an empty string on success and otherwise a
 * message for the user, so the tests compare that text as well as the files left behind.
 */
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FileTestSupport.h"
#include "TempDir.h"
#include "features/Journal.h"
#include "features/JournalExport.h"
#include "util/Clock.h"
#include "util/DateTime.h"
#include "util/EventLog.h"
#include "util/Files.h"

using velmo::features::CsvCell;
using velmo::features::CsvLine;
using velmo::features::ExportJournalCsv;
using velmo::features::Journal;
using velmo::util::JournalEvent;
using velmo::util::JournalKind;

namespace {

// A first character of =, +, - or @ would make a spreadsheet take the cell for a formula, so it
// gets an apostrophe in front. Quoting comes after that: =HYPERLINK("x",1) first gains the
// apostrophe, then its quotes are doubled and the whole is wrapped, which leaves the apostrophe
// inside the quotes. A sign further in, as in a=b, needs nothing.
TEST(CsvCell, QuotesWhatWouldSplitACellAndDisarmsFormulas) {
    struct Case {
        const char* name;
        std::string text;
        std::string cell;
    };
    // clang-format off
    const Case kCases[] = {
        {"plain",            "Велесово",          "Велесово"},
        {"empty",            "",                  ""},
        {"comma",            "Град, старый",      "\"Град, старый\""},
        {"quote",            "Дом \"у реки\"",    "\"Дом \"\"у реки\"\"\""},
        {"line break",       "две\nстроки",       "\"две\nстроки\""},
        {"carriage return",  "a\rb",              "\"a\rb\""},
        {"formula",          "=1+2",              "'=1+2"},
        {"plus",             "+7",                "'+7"},
        {"minus target",     "-38|30",            "'-38|30"},
        {"at",               "@SUM(A1)",          "'@SUM(A1)"},
        {"formula and comma", "=HYPERLINK(\"x\",1)", "\"'=HYPERLINK(\"\"x\"\",1)\""},
        {"sign inside",      "a=b",               "a=b"},
    };
    // clang-format on
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CsvCell(c.text), c.cell);
    }
    // CsvLine takes cells that went through CsvCell already: the quoted one passes as it is, where
    // a second quoting would double its quotes. The line ends in CR LF.
    EXPECT_EQ(CsvLine({"a", "", "\"b,c\""}), "a,,\"b,c\"\r\n");
}

class JournalExportTest : public ::testing::Test {
protected:
    TempDir dir;
    velmo::util::ManualClock clock{46000.5};
    // Built from the clock, so it has to be declared after it.
    velmo::util::EventLog log{clock};
};

TEST_F(JournalExportTest, WritesTheEventsOfThePeriodWithAHeader) {
    Journal journal(log, clock);
    ASSERT_TRUE(journal.Open());
    const double t0 = 46000.5;
    JournalEvent before;
    // A day before the period begins, so this event must be missing from the file.
    before.time = t0 - 1;
    before.kind = JournalKind::FarmSent;
    journal.Record(before);
    JournalEvent built;
    built.time = t0;
    built.kind = JournalKind::ConstructionStarted;
    built.village = 2;
    built.villageName = "Град, \"новый\"";
    built.subject = "Склад";
    built.slot = 21;
    built.level = 1;
    built.cost = {130, 160, 90, 40};
    journal.Record(built);
    JournalEvent sent;
    sent.time = t0 + 0.25;
    sent.kind = JournalKind::FarmSent;
    sent.village = 0;
    sent.villageName = "=cmd";
    sent.subject = "-38|30";
    sent.detail = "t1=5&c=4&";
    journal.Record(sent);

    // The test doesn't flush first: events still waiting in memory have to reach the export too.
    ASSERT_EQ(ExportJournalCsv(journal, t0, t0 + 1, "out.csv"), "");
    const std::vector<std::string> lines = velmo::util::SplitLines(Bytes("out.csv"));
    // The heading and two events; the event before the period would have made a fourth line.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0],
              "время,событие,номер деревни,деревня,что,слот,уровень,дерево,глина,железо,зерно,подробности");
    EXPECT_EQ(lines[1], velmo::util::DateTimeText(t0) +
                            ",постройка начата,2,\"Град, \"\"новый\"\"\",Склад,21,1,130,160,90,40,");
    // Slot, level and costs were not set and come out as zeros. The detail contains = but doesn't
    // start with it, so it has no apostrophe, while the village name and the target do.
    EXPECT_EQ(lines[2], velmo::util::DateTimeText(t0 + 0.25) +
                            ",отправка на фарм,0,'=cmd,'-38|30,0,0,0,0,0,0,t1=5&c=4&");
}

TEST_F(JournalExportTest, AFileThatCannotBeWrittenIsReportedAndNothingIsLeft) {
    Journal journal(log, clock);
    ASSERT_TRUE(journal.Open());
    const std::string error = ExportJournalCsv(journal, 0, 1e9, "нет/такой/папки/out.csv");
    EXPECT_NE(error.find("Файл нет/такой/папки/out.csv не записан"), std::string::npos) << error;

    // A read-only file stays as it was.
    velmo::util::WriteFileAtomically("kept.csv", "old");
    // On POSIX systems a rename can replace a read-only file if its folder is writable, so the
    // file's own permission must be respected by the export.
    std::filesystem::permissions("kept.csv", std::filesystem::perms::owner_read);
    EXPECT_NE(ExportJournalCsv(journal, 0, 1e9, "kept.csv"), "");
    EXPECT_EQ(Bytes("kept.csv"), "old");
    // A failed export must not leave its temporary file in the folder.
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
        EXPECT_EQ(entry.path().filename().string().find(".velmo-tmp-"), std::string::npos);
    }

    Journal closed(log, clock, QStringLiteral("нет/такой/папки/journal.sqlite"));
    // This journal was never opened. The export has to say so before it creates a file, as the
    // last check confirms.
    EXPECT_EQ(ExportJournalCsv(closed, 0, 1e9, "out.csv"), "Журнал не ведётся: выгружать нечего");
    EXPECT_FALSE(std::filesystem::exists("out.csv"));
}

}  // namespace

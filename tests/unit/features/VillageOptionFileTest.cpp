#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QTest>
#include <QTimer>

#include "TempDir.h"
#include "features/AccountModel.h"
#include "features/VillageOptionFile.h"
#include "util/Clock.h"
#include "util/Encoding.h"
#include "util/EventLog.h"
#include "util/Files.h"
#include "util/Records.h"

using velmo::features::AccountModel;
using velmo::features::kOptionFileName;
using velmo::features::VillageEdit;
using velmo::features::VillageOptionFile;
using velmo::util::EventLog;
using velmo::util::GameState;
using velmo::util::ManualClock;
using velmo::util::ReadWholeFile;
using velmo::util::Utf8ToCp1251;
using velmo::util::Village;
using velmo::util::WriteFileAtomically;
namespace fs = std::filesystem;

namespace {

// An account of named villages over its option file, as an Initialization leaves it just before
// the file is read.
class VillageOptionFileTest : public ::testing::Test {
protected:
    void Villages(const std::vector<std::string>& names) {
        state.villageCount = static_cast<int>(names.size());
        state.villages.assign(names.size(), Village{});
        for (size_t i = 0; i < names.size(); ++i) {
            state.villages[i].name = names[i];
        }
        options.Reset(state.villageCount);
        account.Reset(state.villageCount);
    }
    std::string Stored() const { return ReadWholeFile(kOptionFileName).value_or(""); }
    size_t LogLines() const { return log.lines().size(); }

    TempDir dir;
    ManualClock clock{46000.0};
    EventLog log{clock};
    GameState state;
    AccountModel account{state};
    VillageOptionFile options{account, state, log};
};

}  // namespace

// Saves come often: a trouble is told once, again only once it has cleared and come back.
TEST_F(VillageOptionFileTest, TheSameTroubleIsToldOnceUntilItChanges) {
    ASSERT_TRUE(WriteFileAtomically(kOptionFileName, Utf8ToCp1251("А>1;\r\nА>1/1/1/1\r\n")));
    Villages({"А"});
    options.Read();
    fs::permissions(kOptionFileName,
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);

    const size_t before = LogLines();
    EXPECT_FALSE(options.Save());
    ASSERT_EQ(LogLines(), before + 1);
    EXPECT_NE(log.lines().back().find("option.ini не сохранён"), std::string::npos) << log.lines().back();
    EXPECT_FALSE(options.Save());
    EXPECT_EQ(LogLines(), before + 1);

    fs::permissions(kOptionFileName, fs::perms::owner_write, fs::perm_options::add);
    account.typeText(0, VillageEdit::Queue, "2;");
    EXPECT_TRUE(options.Save());
    EXPECT_EQ(LogLines(), before + 1);
    EXPECT_EQ(Stored(), Utf8ToCp1251("А>2;\r\nА>1/1/1/1\r\n"));

    fs::permissions(kOptionFileName, fs::perms::owner_write, fs::perm_options::remove);
    EXPECT_FALSE(options.Save());
    EXPECT_EQ(LogLines(), before + 2);
}

// One wait for many changes; none for the texts the file itself just gave, none once closing.
TEST_F(VillageOptionFileTest, ChangesAreWrittenTogetherAfterTheWait) {
    const std::string stored = Utf8ToCp1251("А>1;\r\nА>1/1/1/1\r\nДругая>9;\r\nДругая>2/2/2/2\r\n");
    ASSERT_TRUE(WriteFileAtomically(kOptionFileName, stored));
    Villages({"А"});
    QTimer& timer = *options.saveTimer();
    EXPECT_TRUE(timer.isSingleShot());

    // Before the file is read, the texts are no village's options.
    account.setEditText(0, VillageEdit::Queue, "template");
    EXPECT_FALSE(timer.isActive());
    options.Read();
    EXPECT_EQ(account.editText(0, VillageEdit::Queue), "1;");
    EXPECT_FALSE(timer.isActive());

    account.setEditText(0, VillageEdit::Queue, "2;");
    ASSERT_TRUE(timer.isActive());
    account.typeText(0, VillageEdit::Proportion, "3/3/3/3");
    EXPECT_EQ(Stored(), stored);
    timer.setInterval(0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !timer.isActive(); }, 5000));
    // The village not in the table keeps its lines byte for byte.
    EXPECT_EQ(Stored(), Utf8ToCp1251("А>2;\r\nА>3/3/3/3\r\nДругая>9;\r\nДругая>2/2/2/2\r\n"));

    options.StopTimedSaves();
    account.setEditText(0, VillageEdit::Queue, "4;");
    EXPECT_FALSE(timer.isActive());
    EXPECT_TRUE(options.Save());
    EXPECT_EQ(Stored(), Utf8ToCp1251("А>4;\r\nА>3/3/3/3\r\nДругая>9;\r\nДругая>2/2/2/2\r\n"));
}

// A village named only by its own page (a one-village account) gets its options then: what the
// user typed in the meantime stays, the filling schedules no save, and until it is named its
// stored lines are kept.
TEST_F(VillageOptionFileTest, AVillageNamedLaterGetsItsOptionsAndKeepsWhatWasTyped) {
    const std::string stored = Utf8ToCp1251("Одна>1;\r\nОдна>1/2/3/4\r\n");
    ASSERT_TRUE(WriteFileAtomically(kOptionFileName, stored));
    Villages({""});
    options.Read();
    EXPECT_EQ(account.editText(0, VillageEdit::Proportion), "90/100/70/50");
    account.typeText(0, VillageEdit::Queue, "typed;");
    options.saveTimer()->stop();
    EXPECT_TRUE(options.Save());
    EXPECT_EQ(Stored(), stored);

    state.villages[0].name = "Одна";
    options.VillageNamed(0);
    EXPECT_EQ(account.editText(0, VillageEdit::Queue), "typed;");
    EXPECT_EQ(account.editText(0, VillageEdit::Proportion), "1/2/3/4");
    EXPECT_FALSE(options.saveTimer()->isActive());
    EXPECT_TRUE(options.Save());
    EXPECT_EQ(Stored(), Utf8ToCp1251("Одна>typed;\r\nОдна>1/2/3/4\r\n"));
}

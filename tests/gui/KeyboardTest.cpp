#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <QApplication>
#include <QKeySequence>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QWindow>

#include "FormFixture.h"
#include "shell/StringGrid.h"

using namespace velmo::shell;

namespace {

// The objectName of the widget that has the keyboard focus, or of its nearest named ancestor (a
// tab widget's bar, a grid's viewport).
std::string FocusName() {
    for (QWidget* w = QApplication::focusWidget(); w != nullptr; w = w->parentWidget()) {
        if (!w->objectName().isEmpty() && !w->objectName().startsWith(QStringLiteral("qt_"))) {
            return w->objectName().toStdString();
        }
    }
    return {};
}

void Press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* target = QApplication::focusWidget();
    ASSERT_NE(target, nullptr);
    QTest::keyClick(target, static_cast<Qt::Key>(key), modifiers);
}

// The names the focus visits with `presses` presses of `key`, from where it is.
std::vector<std::string> Walk(int presses, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    std::vector<std::string> seen;
    for (int i = 0; i < presses; ++i) {
        Press(Qt::Key_Tab, modifiers);
        seen.push_back(FocusName());
    }
    return seen;
}

std::ptrdiff_t Place(const std::vector<std::string>& seen, const std::string& name) {
    return std::find(seen.begin(), seen.end(), name) - seen.begin();
}

class KeyboardTest : public FormTest {
protected:
    std::unique_ptr<TForm1> ShownForm() {
        auto form = MakeForm();
        form->show();
        QApplication::setActiveWindow(form.get());
        EXPECT_TRUE(QTest::qWaitForWindowActive(form.get()));
        return form;
    }
};

// From the start, Tab walks the window in reading order and comes round again: no grid keeps it.
TEST_F(KeyboardTest, TabWalksTheWholeWindowInReadingOrderAndComesRound) {
    auto form = ShownForm();
    const std::vector<std::string> seen = Walk(80);
    const std::vector<std::string> order = {"ServerName",  "UserPassword", "SaveControl",       "Start",
                                            "Button3",     "CloseToTray",  "All_Village",       "StringGrid1",
                                            "StringGrid3", "Proportional", "OrderConstruction", "AddAuto",
                                            "Refresh",     "Memo1"};
    std::ptrdiff_t last = -1;
    for (const std::string& name : order) {
        SCOPED_TRACE(name);
        const std::ptrdiff_t at = Place(seen, name);
        ASSERT_LT(at, static_cast<std::ptrdiff_t>(seen.size())) << ::testing::PrintToString(seen);
        EXPECT_GT(at, last);
        last = at;
    }
    // Round again: the first control comes back, and a read-only grid took the focus once a round.
    const std::ptrdiff_t first = Place(seen, seen.front());
    const auto again = std::find(seen.begin() + first + 1, seen.end(), seen.front());
    ASSERT_NE(again, seen.end());
    EXPECT_EQ(std::count(seen.begin(), again, "StringGrid1"), 1);

    // Shift+Tab walks back the same way.
    form->ServerName->setFocus();
    const std::vector<std::string> back = Walk(80, Qt::ShiftModifier);
    EXPECT_LT(Place(back, "Start"), Place(back, "SaveControl"));
    EXPECT_NE(std::find(back.begin(), back.end(), "ServerName"), back.end());
}

// A page made by the Initialization is walked like the template's: its controls before the log.
TEST_F(KeyboardTest, AVillagePageMadeLaterComesBeforeTheLog) {
    auto form = ShownForm();
    MakeVillages(*form, {"A", "B"});
    form->All_Village->setCurrentIndex(1);
    form->Start->setFocus();
    const std::vector<std::string> seen = Walk(60);
    const std::ptrdiff_t start = Place(seen, "StartBuild_1");
    ASSERT_LT(start, static_cast<std::ptrdiff_t>(seen.size())) << ::testing::PrintToString(seen);
    EXPECT_LT(Place(seen, "All_Village"), start);
    EXPECT_LT(start, Place(seen, "Memo1"));
    EXPECT_EQ(Place(seen, "StartBuild"), static_cast<std::ptrdiff_t>(seen.size()));
}

// The farm task grid is typed into: Tab moves between its cells, Ctrl+Tab leaves it.
TEST_F(KeyboardTest, TheEditableFarmGridKeepsTabButCtrlTabLeavesIt) {
    auto form = ShownForm();
    form->Village->setCurrentWidget(form->Farm);
    form->FarmTask->setFocus();
    ASSERT_EQ(FocusName(), "FarmTask");
    const QModelIndex before = form->FarmTask->currentIndex();
    Press(Qt::Key_Tab);
    EXPECT_EQ(FocusName(), "FarmTask");
    EXPECT_NE(form->FarmTask->currentIndex(), before);
    Press(Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_NE(FocusName(), "FarmTask");
    form->FarmTask->setFocus();
    Press(Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_NE(FocusName(), "FarmTask");
}

// Every button has its own Alt+letter; what a screen reader says is the caption without the mark.
TEST_F(KeyboardTest, EveryButtonHasItsOwnMnemonicAndAPlainAccessibleName) {
    auto form = MakeForm();
    std::map<QChar, std::string> letters;
    for (QPushButton* button : form->findChildren<QPushButton*>()) {
        SCOPED_TRACE(button->objectName().toStdString());
        const QString text = button->text();
        const qsizetype mark = text.indexOf(QLatin1Char('&'));
        ASSERT_GE(mark, 0);
        ASSERT_LT(mark + 1, text.size());
        const QChar letter = text.at(mark + 1).toLower();
        EXPECT_TRUE(letters.emplace(letter, button->objectName().toStdString()).second)
            << "shared with " << letters[letter];
        EXPECT_EQ(button->accessibleName(), QString(text).remove(QLatin1Char('&')));
        EXPECT_EQ(QKeySequence::mnemonic(text),
                  QKeySequence(Qt::ALT | QKeyCombination::fromCombined(letter.toUpper().unicode()).key()));
    }
    EXPECT_GE(letters.size(), 15u);
    // Alt and the letter press the button ("Добавить &auto").
    int pressed = 0;
    QObject::connect(form->AddAuto, &QPushButton::clicked, [&] { ++pressed; });
    form->show();
    QApplication::setActiveWindow(form.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    // Through the window, as the system delivers keys: that is where shortcuts are looked up.
    QTest::keyClick(form->windowHandle(), Qt::Key_A, Qt::AltModifier);
    // A mnemonic presses its button the way a click does, with the button shown down for a moment.
    EXPECT_TRUE(QTest::qWaitFor([&pressed] { return pressed == 1; }, 2000));
}

}  // namespace

#include <cerrno>
#include <functional>
#include <memory>
#include <string>
#include <sys/inotify.h>
#include <unistd.h>

#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>

#include "FormFixture.h"
#include "shell/StringGrid.h"

using velmo::shell::StringGrid;
using velmo::shell::TForm1;

namespace {

// Watches one file for being opened or read: a text drawn as rich text loads the images it names
// while it is laid out, from a file, a FIFO or /dev/zero alike.
class OpenWatch {
public:
    explicit OpenWatch(const std::string& path) : fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (fd >= 0) {
            watch = inotify_add_watch(fd, path.c_str(), IN_OPEN | IN_ACCESS);
        }
    }
    ~OpenWatch() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    OpenWatch(const OpenWatch&) = delete;
    OpenWatch& operator=(const OpenWatch&) = delete;

    bool watching() const { return fd >= 0 && watch >= 0; }
    // Whether the file was opened or read since the last call.
    bool touched() {
        alignas(inotify_event) char buffer[4096];
        bool any = false;
        while (::read(fd, buffer, sizeof buffer) > 0) {
            any = true;
        }
        return any;
    }

private:
    int fd;
    int watch = -1;
};

// What a rich-text reading of the text would show, as the tooltip's label does with its text.
QString Rendered(const QString& html) {
    QTextDocument document;
    document.setHtml(html);
    return document.toPlainText();
}

// Lays the widget out and paints it, as showing it on screen would.
void Draw(QWidget& widget) {
    widget.adjustSize();
    widget.show();
    QCoreApplication::processEvents();
    (void)widget.grab();
}

class PlainText : public FormTest {
protected:
    void SetUp() override {
        QImage picture(8, 8, QImage::Format_RGB32);
        picture.fill(Qt::red);
        ASSERT_TRUE(picture.save(QString::fromStdString(imagePath)));
        watch = std::make_unique<OpenWatch>(imagePath);
        ASSERT_TRUE(watch->watching());
        ASSERT_FALSE(watch->touched());
    }

    // Texts a server could send in a name, a number's place or a status: tags, an image that
    // names a local file, a link, entities, and an honest name that merely looks like a tag.
    std::vector<QString> Texts() const {
        return {
            QStringLiteral("<b>Ратибор</b>"),
            QStringLiteral("<img src=") + QString::fromStdString(imagePath) + QStringLiteral(">"),
            QStringLiteral("<a href=\"http://example.invalid/\">ссылка</a>"),
            QStringLiteral("&lt;Ратибор&gt; &amp; &#1056;"),
            QStringLiteral("<‹Ратибор>>"),
        };
    }

    std::string imagePath = (dir.dir() / "picture.png").string();
    std::unique_ptr<OpenWatch> watch;
};

}  // namespace

TEST_F(PlainText, TheErrorBoxShowsTheMessageAsItIs) {
    // The window's own error box, not the recording seam of the other tests.
    TForm1 form(clock, random, keyPath());
    for (const QString& text : Texts()) {
        SCOPED_TRACE(text.toStdString());
        form.ReportError("Test", text.toStdString());
        const QList<QMessageBox*> boxes = form.findChildren<QMessageBox*>();
        ASSERT_EQ(boxes.size(), 1);
        QMessageBox& box = *boxes.front();
        Draw(box);
        EXPECT_EQ(box.textFormat(), Qt::PlainText);
        EXPECT_EQ(box.text().toStdString(), text.toStdString());
        auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
        EXPECT_FALSE(watch->touched());
        delete &box;
    }
}

TEST_F(PlainText, TheProfileLabelShowsTheProfileAsItIs) {
    auto form = MakeForm();
    for (const QString& text : Texts()) {
        SCOPED_TRACE(text.toStdString());
        form->ShowProfile((text + QStringLiteral("\rРанг: 12\rРасса: Римляне")).toStdString());
        QLabel& label = *form->UserInfoLabel;
        Draw(*form);
        EXPECT_EQ(label.textFormat(), Qt::PlainText);
        EXPECT_EQ(label.text().toStdString(),
                  (text + QStringLiteral("\nРанг: 12\nРасса: Римляне")).toStdString());
        // Three lines stay three lines, which a rich-text reading would join into one.
        label.setMinimumHeight(0);
        EXPECT_GE(label.heightForWidth(4000), 3 * label.fontMetrics().lineSpacing());
        EXPECT_FALSE(watch->touched());
    }
}

TEST_F(PlainText, ACutGridCellShowsItsWholeTextAsItIsInTheTooltip) {
    StringGrid grid;
    grid.setColumnCount(2);
    grid.setRowCount(2);
    grid.setFixedRows(1);
    grid.setFixedCols(1);
    grid.setCellText(1, 0, "Название");
    grid.resize(200, 100);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    for (const QString& name : Texts()) {
        SCOPED_TRACE(name.toStdString());
        // Long enough that the cell is cut, so its tooltip shows the whole text.
        const QString text = name + QStringLiteral(" ") + QString(80, QLatin1Char('x'));
        grid.setCell(1, 1, text);
        QCoreApplication::processEvents();
        ASSERT_EQ(grid.cutText(1, 1), text);
        QToolTip::hideText();
        ASSERT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }));
        const QPoint at = grid.visualRect(grid.cellIndex(1, 1)).center();
        QHelpEvent help(QEvent::ToolTip, at, grid.viewport()->mapToGlobal(at));
        QApplication::sendEvent(grid.viewport(), &help);
        ASSERT_TRUE(QToolTip::isVisible());
        EXPECT_EQ(Rendered(QToolTip::text()).toStdString(), text.toStdString());
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top->objectName() == QStringLiteral("qtooltip_label")) {
                (void)top->grab();
            }
        }
        EXPECT_FALSE(watch->touched());
    }
}

TEST_F(PlainText, AVillageTabShowsAnAmpersandAndTakesNoShortcut) {
    auto form = MakeForm();
    MakeVillages(*form, {"A", "B"});
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    // Read as a tab caption, "&X" would underline the X and make Alt+X open that village's page.
    form->SetVillageCaption(1, "Farm&Xtra");
    form->All_Village->setCurrentIndex(0);
    QTest::keyClick(form.get(), Qt::Key_X, Qt::AltModifier);
    EXPECT_EQ(form->All_Village->currentIndex(), 0);
    // What a screen reader says of the tab is what the tab shows.
    QAccessibleInterface* tabs = QAccessible::queryAccessibleInterface(form->All_Village->tabBar());
    ASSERT_NE(tabs, nullptr);
    ASSERT_GE(tabs->childCount(), 2);
    EXPECT_EQ(tabs->child(1)->text(QAccessible::Name).toStdString(), "Farm&Xtra");
}

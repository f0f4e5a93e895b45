#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QPlainTextEdit>
#include <QTest>
#include <QVBoxLayout>

#include "shell/LogPaneWriter.h"

using velmo::shell::LogPaneWriter;

namespace {

// Counts the paints of a widget.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
        }
        return false;
    }
    int paints = 0;
};

// Lets the loop turn until nothing is left to do now.
void Settle() {
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
    }
}

QString Lines(int from, int to) {
    QStringList lines;
    for (int line = from; line < to; ++line) {
        lines << QStringLiteral("line %1").arg(line);
    }
    return lines.join(QLatin1Char('\n'));
}

// A log pane inside a shown window, as the program has it (a window of its own is painted
// another way).
struct ShownPane {
    ShownPane() {
        auto* layout = new QVBoxLayout(&window);
        pane = new QPlainTextEdit;
        pane->setReadOnly(true);
        pane->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        layout->addWidget(pane);
        window.resize(400, 300);
        window.show();
    }
    QWidget window;
    QPlainTextEdit* pane = nullptr;
};

}  // namespace

// A line logged per turn of the loop, as an Initialization logs them: the first goes in and is
// painted at once, the rest wait until the interval ends and then go in together, in their order,
// with one paint.
TEST(LogPaneWriter, ShowsAStreamOfLinesOncePerIntervalInTheirOrder) {
    constexpr int kIntervalMs = 1500;
    ShownPane shown;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown.window));
    QPlainTextEdit& pane = *shown.pane;
    Settle();
    LogPaneWriter writer(&pane, kIntervalMs);
    PaintCounter counter(pane.viewport());

    QElapsedTimer elapsed;
    elapsed.start();
    for (int line = 0; line < 30; ++line) {
        writer.Append(QStringLiteral("line %1").arg(line));
        Settle();
    }
    ASSERT_LT(elapsed.elapsed(), kIntervalMs) << "the machine is too slow for this interval";
    const int during = counter.paints;
    EXPECT_EQ(during, 1);  // the first line's
    EXPECT_EQ(pane.toPlainText(), Lines(0, 1));
    EXPECT_EQ(writer.waitingLines(), 29);

    QTest::qWait(kIntervalMs + 200);
    EXPECT_EQ(pane.toPlainText(), Lines(0, 30));
    EXPECT_EQ(pane.document()->blockCount(), 30);
    EXPECT_EQ(counter.paints, during + 1);
    EXPECT_EQ(writer.waitingLines(), 0);

    // A quiet interval later a line goes in and is painted at once again.
    QTest::qWait(kIntervalMs + 200);
    const int before = counter.paints;
    writer.Append(QStringLiteral("later"));
    Settle();
    EXPECT_EQ(counter.paints, before + 1);
    EXPECT_TRUE(pane.toPlainText().endsWith(QStringLiteral("\nlater")));
}

// Clearing drops the lines still waiting, and the next line shows at once: after the end of an
// Initialization clears the pane, its last line is there without a wait.
TEST(LogPaneWriter, AClearDropsTheWaitingLinesAndTheNextLineShowsAtOnce) {
    QPlainTextEdit pane;
    LogPaneWriter writer(&pane, 60000);
    writer.Append(QStringLiteral("one"));
    writer.Append(QStringLiteral("two"));
    writer.Append(QStringLiteral("three"));
    EXPECT_EQ(pane.toPlainText(), QStringLiteral("one"));

    writer.Clear();
    EXPECT_EQ(writer.waitingLines(), 0);
    EXPECT_EQ(pane.toPlainText(), QString());
    writer.Append(QStringLiteral("Вся информация получена"));
    EXPECT_EQ(pane.toPlainText(), QStringLiteral("Вся информация получена"));

    writer.Append(QStringLiteral("after"));
    writer.Flush();
    EXPECT_EQ(pane.toPlainText(), QStringLiteral("Вся информация получена\nafter"));
}

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QPlainTextEdit>
#include <QTest>
#include <QVBoxLayout>

#include "shell/PaintThrottle.h"

using velmo::shell::PaintThrottle;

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

}  // namespace

// A line logged per turn of the loop, as an Initialization logs them: the pane paints at once for
// the first, holds the rest until the interval ends and then paints them together, content intact.
// (Inside a window, as the log pane is: a window of its own is painted another way.)
TEST(PaintThrottle, PaintsAStreamOfChangesOncePerIntervalAndShowsTheLast) {
    constexpr int kIntervalMs = 1500;
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* paneInWindow = new QPlainTextEdit;
    layout->addWidget(paneInWindow);
    QPlainTextEdit& pane = *paneInWindow;
    window.resize(400, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    Settle();
    PaintThrottle throttle(&pane, kIntervalMs);
    PaintCounter counter(pane.viewport());

    QElapsedTimer elapsed;
    elapsed.start();
    for (int line = 0; line < 30; ++line) {
        pane.appendPlainText(QStringLiteral("line %1").arg(line));
        throttle.Changed();
        Settle();
    }
    ASSERT_LT(elapsed.elapsed(), kIntervalMs) << "the machine is too slow for this interval";
    // The first line's paint, and at most one more the pane had asked for before the hold.
    const int during = counter.paints;
    EXPECT_GE(during, 1);
    EXPECT_LE(during, 2);
    EXPECT_EQ(pane.document()->blockCount(), 30);  // the lines are in the pane meanwhile

    QTest::qWait(kIntervalMs + 200);
    EXPECT_EQ(counter.paints, during + 1);
    EXPECT_TRUE(pane.updatesEnabled());

    // A quiet interval later a change paints at once again.
    QTest::qWait(kIntervalMs + 200);
    const int before = counter.paints;
    pane.appendPlainText(QStringLiteral("later"));
    throttle.Changed();
    Settle();
    EXPECT_EQ(counter.paints, before + 1);
}

#pragma once

#include <QLabel>

namespace velmo::shell {

// A label that shows data (the clock, the player's profile). Qt lets a label's fixed accessible name
// hide its text, so a screen reader would hear only what the label is for; here the accessible name
// follows the text shown. While the label shows nothing, the name it was given says what it is for.
// Write it through this type: QLabel::setText is not virtual. The data is shown as plain text:
// a name from the server that looks like markup is still only a name.
class DataLabel : public QLabel {
public:
    explicit DataLabel(QWidget* parent = nullptr) : QLabel(parent) { setTextFormat(Qt::PlainText); }

    void setText(const QString& text) {
        if (!showsData) {
            purpose = accessibleName();
        }
        QLabel::setText(text);
        showsData = !text.isEmpty();
        setAccessibleName(showsData ? text : purpose);
    }
    void clear() { setText(QString()); }

private:
    QString purpose;
    bool showsData = false;
};

}  // namespace velmo::shell

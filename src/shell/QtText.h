#pragma once

#include <string>
#include <string_view>

#include <QString>

namespace velmo::shell {

// The program's core keeps its texts in UTF-8; the window's controls hold QStrings.
inline QString Qs(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

inline std::string Utf8(const QString& text) {
    return text.toStdString();
}

}  // namespace velmo::shell

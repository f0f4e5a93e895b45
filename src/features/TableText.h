#pragma once

#include <cstddef>
#include <string_view>

#include <QString>
#include <QVariant>

namespace velmo::features {

// The texts the table models give their views: the core's UTF-8 as Qt's strings.
inline QString Utf8Text(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The header text of column `section` of a list whose columns are named by `titles`; the rows have
// none, and no other role has one.
template <size_t N>
QVariant ColumnTitle(const char* const (&titles)[N], int section, Qt::Orientation orientation, int role) {
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 ||
        static_cast<size_t>(section) >= N) {
        return {};
    }
    return QString::fromUtf8(titles[section]);
}

}  // namespace velmo::features

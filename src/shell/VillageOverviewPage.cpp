#include "shell/VillageOverviewPage.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QVBoxLayout>

#include "features/VillageOverview.h"

namespace velmo::shell {

using features::VillageOverview;

VillageOverviewPage::VillageOverviewPage(VillageOverview& model, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("OverviewPage"));
    auto* layout = new QVBoxLayout(this);

    OverviewFilter = new QLineEdit(this);
    OverviewFilter->setObjectName(QStringLiteral("OverviewFilter"));
    OverviewFilter->setAccessibleName(QStringLiteral("Найти деревню"));
    OverviewFilter->setAccessibleDescription(OverviewFilter->objectName());
    OverviewFilter->setPlaceholderText(QStringLiteral("Найти деревню…"));
    OverviewFilter->setClearButtonEnabled(true);
    layout->addWidget(OverviewFilter);

    proxy = new QSortFilterProxyModel(this);
    proxy->setSourceModel(&model);
    proxy->setSortRole(VillageOverview::SortRole);
    proxy->setFilterKeyColumn(VillageOverview::Name);
    proxy->setFilterCaseSensitivity(Qt::CaseInsensitive);
    proxy->setSortCaseSensitivity(Qt::CaseInsensitive);

    OverviewTable = new QTableView(this);
    OverviewTable->setObjectName(QStringLiteral("OverviewTable"));
    OverviewTable->setAccessibleName(QStringLiteral("Обзор деревень"));
    OverviewTable->setAccessibleDescription(OverviewTable->objectName());
    OverviewTable->setModel(proxy);
    OverviewTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    OverviewTable->setSelectionMode(QAbstractItemView::SingleSelection);
    OverviewTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    OverviewTable->setWordWrap(false);
    OverviewTable->setAlternatingRowColors(true);
    // Rows of one height need no measuring: a thousand villages scroll and repaint at once.
    OverviewTable->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    OverviewTable->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    OverviewTable->horizontalHeader()->setStretchLastSection(true);
    FitColumns();
    // The villages in their own order until the user sorts by a column.
    OverviewTable->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    OverviewTable->setSortingEnabled(true);
    layout->addWidget(OverviewTable, 1);

    connect(OverviewFilter, &QLineEdit::textChanged, proxy, &QSortFilterProxyModel::setFilterFixedString);
    connect(OverviewFilter, &QLineEdit::returnPressed, this, [this] { ChooseRow(0); });
    // A double click activates a row as Enter does.
    connect(OverviewTable, &QTableView::activated, this,
            [this](const QModelIndex& shown) { ChooseRow(shown.row()); });
}

void VillageOverviewPage::FitColumns() {
    // Widths for the widest text each column usually holds, worked out once: measuring the cells
    // of a thousand villages would cost more than a tick, and before the first reading they are
    // empty. The user can widen any column.
    const QFontMetrics metrics = OverviewTable->fontMetrics();
    const QString kTypical[VillageOverview::ColumnCount] = {
        QStringLiteral("Северная застава 300"),
        QStringLiteral("(-888|-888)"),
        QStringLiteral("888 888 (100%)"),
        QStringLiteral("888 888 (100%)"),
        QStringLiteral("888 888 (100%)"),
        QStringLiteral("888 888 (100%)"),
        QStringLiteral("8888 / 8888 / 8888 / -8888"),
        QStringLiteral("Не запущено строительство"),
        QStringLiteral("Следующая попытка"),
        QStringLiteral("Цели фарма"),
    };
    for (int col = 0; col < VillageOverview::ColumnCount; ++col) {
        OverviewTable->setColumnWidth(col, metrics.horizontalAdvance(kTypical[col]) + 24);
    }
}

void VillageOverviewPage::ChooseRow(int shownRow) {
    if (shownRow < 0 || shownRow >= proxy->rowCount()) {
        return;
    }
    emit villageChosen(proxy->mapToSource(proxy->index(shownRow, 0)).row());
}

}  // namespace velmo::shell

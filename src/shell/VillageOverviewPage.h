#pragma once

#include <QWidget>

class QLineEdit;
class QSortFilterProxyModel;
class QTableView;

namespace velmo::features {
class VillageOverview;
}  // namespace velmo::features

namespace velmo::shell {

// "Обзор": every village in one table the user can sort by any column and narrow down by part of
// a village's name. Choosing a row (double click or Enter, or Enter in the filter box for the first
// row shown) asks for that village's page.
class VillageOverviewPage : public QWidget {
    Q_OBJECT

public:
    explicit VillageOverviewPage(features::VillageOverview& model, QWidget* parent = nullptr);

    QLineEdit* OverviewFilter = nullptr;
    QTableView* OverviewTable = nullptr;
    QSortFilterProxyModel* sorted() const { return proxy; }

signals:
    void villageChosen(int v);

private:
    void ChooseRow(int shownRow);
    void FitColumns();

    QSortFilterProxyModel* proxy = nullptr;
};

}  // namespace velmo::shell

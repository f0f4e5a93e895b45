#pragma once

#include <string>
#include <string_view>

#include "features/VillageSlots.h"

namespace velmo::features {

// The village pages as a feature sees them: what a page's controls show (VillageSlots.h) for
// village v, by texts and states. The account model holds it; no feature sees a widget. Every call
// with a village that has no page state does nothing, or gives an empty text, 0 or false.
class VillagePagesView {
public:
    virtual ~VillagePagesView() = default;

    // Villages that have a page state.
    virtual int villagePages() const = 0;
    bool hasPage(int v) const { return v >= 0 && v < villagePages(); }

    // The tables of a page. Rows and columns count from 0, the header row included.
    virtual int rowCount(int v, VillageGrid grid) const = 0;
    virtual void setRowCount(int v, VillageGrid grid, int rows) = 0;
    // The row of the current cell, -1 when none.
    virtual int selectedRow(int v, VillageGrid grid) const = 0;
    virtual std::string cellText(int v, VillageGrid grid, int col, int row) const = 0;
    virtual void setCellText(int v, VillageGrid grid, int col, int row, std::string_view text) = 0;
    // Removes a row; the rows below move up.
    virtual void removeRow(int v, VillageGrid grid, int row) = 0;

    virtual bool isChecked(int v, VillageBox box) const = 0;
    // Changes the box as a program does: no click is reported for it.
    virtual void setChecked(int v, VillageBox box, bool checked) = 0;

    virtual std::string editText(int v, VillageEdit edit) const = 0;
    virtual void setEditText(int v, VillageEdit edit, std::string_view text) = 0;
    virtual void setEditEnabled(int v, VillageEdit edit, bool enabled) = 0;

    virtual void setButtonEnabled(int v, VillageButton button, bool enabled) = 0;
};

}  // namespace velmo::features

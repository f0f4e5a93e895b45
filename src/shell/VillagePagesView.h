#pragma once

#include <string>
#include <string_view>

#include "shell/VillageSlots.h"

namespace velmo::shell {

// The village pages as a feature sees them: the controls of a slot (VillageSlots.h) on village v's
// page, by their texts and states. The window provides it; the features never see a widget. Every
// call with a village or slot that has no control does nothing, or gives an empty text, 0 or false.
class VillagePagesView {
public:
    virtual ~VillagePagesView() = default;

    // Villages that have a page.
    virtual int villagePages() const = 0;
    bool hasPage(int v) const { return v >= 0 && v < villagePages(); }

    // The table controls of a page. Rows and columns count from 0, the header row included.
    virtual int rowCount(int v, int grid) const = 0;
    virtual void setRowCount(int v, int grid, int rows) = 0;
    // The row of the current cell, -1 when none.
    virtual int selectedRow(int v, int grid) const = 0;
    virtual std::string cellText(int v, int grid, int col, int row) const = 0;
    virtual void setCellText(int v, int grid, int col, int row, std::string_view text) = 0;
    // Removes a row; the rows below move up.
    virtual void removeRow(int v, int grid, int row) = 0;

    virtual bool isChecked(int v, int box) const = 0;
    // Changes the box as a program does: no click is reported for it.
    virtual void setChecked(int v, int box, bool checked) = 0;

    virtual std::string editText(int v, int edit) const = 0;
    virtual void setEditText(int v, int edit, std::string_view text) = 0;
    virtual void setEditEnabled(int v, int edit, bool enabled) = 0;

    virtual void setButtonEnabled(int v, int button, bool enabled) = 0;

    // The notification of a moment the automation needs the user, who may have the window hidden:
    // shown in the tray. The caller logs the message itself.
    virtual void notify(std::string_view message) = 0;
    // True from the first moment of the window's closing on: no further exchange may start.
    virtual bool closing() const = 0;
};

}  // namespace velmo::shell

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>

#include "shell/Form1.h"
#include "shell/QtText.h"
#include "shell/StringGrid.h"

namespace velmo::shell {

// The village pages as views of the account model: a page is made when its tab is first shown,
// shows the model's state of its village and tells the model what the user changes on it.

void TForm1::MakeVillagePage(int v) {
    if (v != tabsMade || v >= controls.villages()) {
        return;
    }
    // An empty sheet until the tab is first shown: an account of a thousand villages gets its
    // tabs in a moment and holds the controls of the pages looked at only.
    auto* sheet = new QWidget();
    sheet->setObjectName(QStringLiteral("NameVillage_") + QString::number(v));
    controls.SetSheet(v, sheet);
    // The village list names the villages already: the tab has its caption from the start, and
    // the Initialization's reading of the village, which names it again, changes nothing on screen
    // unless the name changed.
    const bool named = v < static_cast<int>(ctx.state.villages.size());
    All_Village->addTab(sheet, named ? VillageTabCaption(ctx.state.villages[v].name) : QString());
    ++tabsMade;
}

const VillagePageControls& TForm1::VillagePage(int v) {
    if (v < 0 || v >= controls.villages()) {
        static const VillagePageControls kNone;
        return kNone;
    }
    while (tabsMade <= v) {
        MakeVillagePage(tabsMade);
    }
    if (!controls.has(v)) {
        QWidget* sheet = controls.sheet(v);
        controls.Set(v, BuildVillagePageIn(sheet, v));
        // Controls made in a sheet already on screen stay hidden until they are shown.
        for (QWidget* child : sheet->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            child->show();
        }
        BindPage(v);
        // A page made now joins the focus chain at its end, after the log; the log goes back to
        // the end.
        QWidget::setTabOrder(controls.button(v, VillageButton::Refresh), Memo1);
        emit villagePageMade(v);
    } else if (tablesStale[v]) {
        ShowPageTables(v);
    }
    return controls.page(v);
}

void TForm1::ShowVillage(int v) {
    if (v < 0 || v >= controls.villages()) {
        return;
    }
    VillagePage(v);
    All_Village->setCurrentIndex(v);
}

void TForm1::VillageTabShown(int index) {
    if (index < 0 || index >= tabsMade || index >= controls.villages()) {
        return;
    }
    if (!controls.has(index)) {
        VillagePage(index);
    } else if (tablesStale[index]) {
        ShowPageTables(index);
    }
}

void TForm1::BindPage(int v) {
    const VillagePageControls& page = controls.page(v);
    tablesStale.resize(std::max(tablesStale.size(), static_cast<size_t>(v) + 1));
    // The page's handlers run before any command connected later, so a command reads the model
    // with the user's change in it.
    // Every change of a control goes to the model, whoever made it; the model's own changes come
    // back as no change.
    for (VillageEdit edit : kVillageEdits) {
        connect(page.edit(edit), &QLineEdit::textChanged, this,
                [this, v, edit](const QString& text) { accountModel.setEditText(v, edit, Utf8(text)); });
        connect(page.edit(edit), &QLineEdit::textEdited, this,
                [this, v, edit](const QString& text) { accountModel.typeText(v, edit, Utf8(text)); });
    }
    for (VillageBox box : kVillageBoxes) {
        connect(page.checkBox(box), &QCheckBox::toggled, this,
                [this, v, box](bool checked) { accountModel.setChecked(v, box, checked); });
    }
    for (VillageGrid grid : kVillageGrids) {
        StringGrid* shown = page.grid(grid);
        // The grid shows the model's table: it asks for the cells it paints, and what is typed or
        // written into a cell goes to the model.
        shown->setCellSource({
            [this, v, grid](int col, int row) { return Qs(accountModel.cellText(v, grid, col, row)); },
            [this, v, grid](int col, int row, const QString& text) {
                accountModel.setCellText(v, grid, col, row, Utf8(text));
            },
        });
        connect(shown, &StringGrid::RowCountChanged, this,
                [this, v, grid](int rows) { accountModel.setRowCount(v, grid, rows); });
        connect(shown, &StringGrid::RowRemoved, this,
                [this, v, grid](int row) { accountModel.removeRow(v, grid, row); });
        connect(shown, &StringGrid::CurrentRowChanged, this,
                [this, v, grid](int row) { accountModel.selectRow(v, grid, row); });
        accountModel.selectRow(v, grid, shown->selectedRow());
    }
    for (VillageEdit edit : kVillageEdits) {
        ShowPageText(v, edit);
    }
    ShowPageControls(v);
    ShowPageTables(v);
}

void TForm1::ShowPageText(int v, VillageEdit edit) {
    if (!controls.has(v)) {
        return;
    }
    QLineEdit* shown = controls.edit(v, edit);
    const QString text = Qs(accountModel.editText(v, edit));
    // Only a real change is written: writing moves the cursor of the user typing there.
    if (shown->text() != text) {
        shown->setText(text);
    }
}

void TForm1::ShowPageControls(int v) {
    if (!controls.has(v)) {
        return;
    }
    const VillagePageControls& page = controls.page(v);
    for (VillageBox box : kVillageBoxes) {
        page.checkBox(box)->setChecked(accountModel.isChecked(v, box));
        page.checkBox(box)->setEnabled(accountModel.isBoxEnabled(v, box));
    }
    for (VillageEdit edit : kVillageEdits) {
        page.edit(edit)->setEnabled(accountModel.isEditEnabled(v, edit));
    }
    for (VillageButton button : kVillageButtons) {
        page.button(button)->setEnabled(accountModel.isButtonEnabled(v, button));
    }
}

void TForm1::ShowPageTable(int v, VillageGrid grid) {
    if (!controls.has(v)) {
        return;
    }
    // The texts are the model's, asked for as the grid paints them: only the row count is set.
    controls.grid(v, grid)->ShowSource(accountModel.rowCount(v, grid));
}

void TForm1::ShowPageTables(int v) {
    for (VillageGrid grid : kVillageGrids) {
        ShowPageTable(v, grid);
    }
    if (v >= 0 && v < static_cast<int>(tablesStale.size())) {
        tablesStale[v] = false;
    }
}

void TForm1::ConnectAccountModel() {
    using features::AccountModel;
    connect(&accountModel, &AccountModel::textChanged, this,
            [this](int v, VillageEdit edit) { ShowPageText(v, edit); });
    connect(&accountModel, &AccountModel::controlsChanged, this, [this](int v) { ShowPageControls(v); });
    connect(&accountModel, &AccountModel::tableChanged, this, [this](int v, VillageGrid grid) {
        // Only the page in view is written; the others are when they come into view.
        const auto changed = [this, grid, shown = shownVillage()](int made) {
            if (!controls.has(made)) {
                return;
            }
            if (made == shown) {
                ShowPageTable(made, grid);
            } else {
                tablesStale[made] = true;
            }
        };
        if (v != -1) {
            changed(v);
            return;
        }
        for (int made = 0; made < static_cast<int>(tablesStale.size()); ++made) {
            changed(made);
        }
    });
    connect(&accountModel, &AccountModel::villagesReset, this, [this] {
        for (VillageEdit edit : kVillageEdits) {
            ShowPageText(0, edit);
        }
        ShowPageControls(0);
        ShowPageTables(0);
    });
}

}  // namespace velmo::shell

/*
 * Sets how many villages have an entry, each starting with null control pointers.
 */
#include "shell/VillageRegistries.h"

#include <algorithm>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include "shell/StringGrid.h"

namespace velmo::shell {

void VillageRegistries::Resize(int villageCount) {
    // Old entries are overwritten, their widgets not deleted; a count of -1 leaves none.
    pages.assign(static_cast<size_t>(std::max(villageCount, 0)), VillagePageControls{});
}

}  // namespace velmo::shell

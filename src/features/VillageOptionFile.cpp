#include "features/VillageOptionFile.h"

#include <algorithm>
#include <utility>

#include <QTimer>

#include "features/AccountModel.h"
#include "util/EventLog.h"
#include "util/Records.h"

namespace velmo::features {

VillageOptionFile::VillageOptionFile(AccountModel& accountModel, const util::GameState& records,
                                     util::EventLog& eventLog, QObject* parent)
    : QObject(parent), account(accountModel), state(records), log(eventLog), timer(new QTimer(this)) {
    timer->setObjectName(QStringLiteral("OptionSaveTimer"));
    timer->setInterval(kOptionSaveDelayMs);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, [this] { Save(); });
    // The queue changes as constructions start, and the user edits both: each change is saved.
    connect(&account, &AccountModel::textChanged, this, [this] { Edited(); });
}

void VillageOptionFile::Reset(int villageCount) {
    optionsShown = false;
    optionNames.assign(villageCount, std::string());
}

void VillageOptionFile::StopTimedSaves() {
    timedSaves = false;
    timer->stop();
}

void VillageOptionFile::Edited() {
    // The first change starts the wait and later ones ride along, so a queue that changes all the
    // time is still written every few seconds, and never more often.
    if (optionsShown && timedSaves && !timer->isActive()) {
        timer->start();
    }
}

std::vector<std::string> VillageOptionFile::VillageNames() const {
    const int villages = std::min({static_cast<int>(state.villageCount),
                                   static_cast<int>(state.villages.size()), account.villagePages()});
    std::vector<std::string> names;
    for (int i = 0; i < villages; ++i) {
        names.push_back(state.villages[i].name);
    }
    return names;
}

std::vector<VillageOptions> VillageOptionFile::OptionsFromModel() const {
    std::vector<VillageOptions> villages;
    if (!optionsShown) {
        return villages;
    }
    const std::vector<std::string> names = VillageNames();
    for (int i = 0; i < static_cast<int>(names.size()); ++i) {
        if (i >= static_cast<int>(optionNames.size()) || optionNames[i].empty()) {
            continue;
        }
        villages.push_back({names[i], account.editText(i, VillageEdit::Queue),
                            account.editText(i, VillageEdit::Proportion)});
    }
    return villages;
}

bool VillageOptionFile::Save() {
    timer->stop();
    std::vector<std::string> found;
    const bool saved = WriteOptionFile(kOptionFileName, OptionsFromModel(), &found);
    // Saves come often; the same trouble is told once, until it changes or clears.
    if (found != problems) {
        for (const std::string& line : found) {
            log.LogLine(line);
        }
        problems = std::move(found);
    }
    return saved;
}

std::vector<OptionUpdate> VillageOptionFile::LookUp(const std::vector<std::string>& names) {
    std::vector<std::string> lines;
    auto updates = ReadOptionFile(kOptionFileName, names, &lines);
    for (const std::string& line : lines) {
        log.LogLine(line);
    }
    return updates ? std::move(*updates) : std::vector<OptionUpdate>(names.size());
}

void VillageOptionFile::Apply(int v, const OptionUpdate& update) {
    if (update.queue && !account.wasTyped(v, VillageEdit::Queue)) {
        account.setEditText(v, VillageEdit::Queue, *update.queue);
    }
    if (update.proportion && !account.wasTyped(v, VillageEdit::Proportion)) {
        account.setEditText(v, VillageEdit::Proportion, *update.proportion);
    }
}

void VillageOptionFile::Read() {
    // A village without a name yet matches no line; its options are looked up once it is named.
    const std::vector<std::string> names = VillageNames();
    const std::vector<OptionUpdate> updates = LookUp(names);
    optionNames.resize(std::max(optionNames.size(), names.size()));
    std::copy(names.begin(), names.end(), optionNames.begin());
    for (int i = 0; i < static_cast<int>(std::min(names.size(), updates.size())); ++i) {
        Apply(i, updates[i]);
    }
    // From here on the texts are the villages' options, whether or not a file was there to read.
    // Only from here: the texts just put in are what the file holds, and need no save.
    optionsShown = true;
}

void VillageOptionFile::VillageNamed(int v) {
    const std::vector<std::string> names = VillageNames();
    if (!optionsShown || v < 0 || v >= static_cast<int>(std::min(names.size(), optionNames.size()))) {
        return;
    }
    const std::string& name = names[v];
    if (name.empty() || optionNames[v] == name) {
        return;
    }
    const std::vector<OptionUpdate> updates = LookUp(names);
    // Filling the texts is no change of the user's: the file holds what they now show.
    const bool saveWasDue = timer->isActive();
    if (v < static_cast<int>(updates.size())) {
        Apply(v, updates[v]);
    }
    optionNames[v] = name;
    if (!saveWasDue) {
        timer->stop();
    }
}

}  // namespace velmo::features

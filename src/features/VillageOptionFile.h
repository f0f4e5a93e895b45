#pragma once

#include <string>
#include <vector>

#include <QObject>

#include "features/SettingsFile.h"

class QTimer;

namespace velmo::util {
class EventLog;
struct GameState;
}  // namespace velmo::util

namespace velmo::features {

class AccountModel;

// How long option changes wait before they are written together.
inline constexpr int kOptionSaveDelayMs = 5000;

// "option.ini" over the account model: every village's queue and proportion are put in from the
// file once the Initialization has named the villages, and written back whole a few seconds after
// any of them changed. Until a village's options were looked up under its name, its texts are not
// its options (a new village starts from village 0's) and are never saved: its stored lines, like
// those of every village not in the table, are kept as they are.
class VillageOptionFile : public QObject {
    Q_OBJECT

public:
    VillageOptionFile(AccountModel& account, const util::GameState& records, util::EventLog& log,
                      QObject* parent = nullptr);

    // A new Initialization of `villageCount` villages begins: none has its options yet. Called
    // before the account model gets the fresh page states.
    void Reset(int villageCount);
    // Puts every village's queue and proportion from the file into the account model. Only
    // villages with a name are looked up: a village of its own has no village list to name it,
    // and gets its options from VillageNamed.
    void Read();
    // Village v's name has just been read from its own page. When its options were not looked up
    // under that name yet, they are now; a text the user has typed since the Initialization began
    // keeps what was typed.
    void VillageNamed(int v);
    // Writes the file from the account model. A file that cannot be read or is write-protected is
    // left alone, and a village whose texts the file cannot hold keeps its stored lines; each such
    // trouble is logged once, until it changes. False when the file was not written.
    bool Save();
    // The program is closing: from now on a change no longer schedules a save, and a scheduled
    // one is dropped. Save still writes.
    void StopTimedSaves();

    // Every change of a village's queue or proportion (the scheduler's write-back included) starts
    // this single-shot wait, unless it runs already, so the queue's progress survives a crash and
    // the file is written at most every few seconds.
    QTimer* saveTimer() const { return timer; }

private:
    void Edited();
    // The options stored for `names` (the villages' names in table order), with the problems of
    // reading the file logged.
    std::vector<OptionUpdate> LookUp(const std::vector<std::string>& names);
    // The names of the villages with a page state, in table order; empty for one not named yet.
    std::vector<std::string> VillageNames() const;
    std::vector<VillageOptions> OptionsFromModel() const;
    // Puts a village's stored options into the account model, the texts the user typed since the
    // Initialization began excepted.
    void Apply(int v, const OptionUpdate& update);

    AccountModel& account;
    const util::GameState& state;
    util::EventLog& log;
    QTimer* timer = nullptr;
    // Whether the account model holds the villages' options (read since the last Reset), so that
    // saving may write them.
    bool optionsShown = false;
    bool timedSaves = true;
    // Per village, the name its stored options were looked up under; empty until they were. Only
    // villages with one are saved: the others' texts hold no option of theirs.
    std::vector<std::string> optionNames;
    // What the last save had to report.
    std::vector<std::string> problems;
};

}  // namespace velmo::features

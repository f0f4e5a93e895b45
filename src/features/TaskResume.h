#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QObject>

#include "troops/FarmRow.h"
#include "troops/FarmTasks.h"

class QTimer;

namespace velmo::util {
struct Context;
}  // namespace velmo::util

namespace velmo::features {

class AccountModel;
class BuildAutomation;
class FarmAutomation;

// What runs, kept in the data folder so that the next run goes on with it: the build tasks that
// run, every village's farm task rows and the farm entries under way.
inline constexpr const char* kResumeFileName = "tasks.ini";

// A village is known by its place in the village list and its name: the next run resumes only where
// both still match, so a task never moves to another village.
struct ResumedBuild {
    int village = 0;
    std::string name;
    bool autoMode = false;

    bool operator==(const ResumedBuild&) const = default;
};
struct ResumedFarmRows {
    int village = 0;
    std::string name;
    troops::FarmTaskRows rows;  // the task rows and the entry row, as the farm table holds them

    bool operator==(const ResumedFarmRows&) const = default;
};
struct ResumedEntry {
    std::string name;
    troops::TFarmTask entry;

    bool operator==(const ResumedEntry&) const = default;
};
struct ResumeState {
    std::vector<ResumedBuild> builds;
    std::vector<ResumedFarmRows> farms;
    std::vector<ResumedEntry> entries;

    bool operator==(const ResumeState&) const = default;
};

// The file's text, UTF-8 (the names must come back exactly, and Windows-1251 cannot hold every
// name), lines ending CR LF:
//   velmo_bot tasks 1
//   build;<village>;<name>;<queue|auto>
//   farm;<village>;<name>;<cell 0>;...;<cell 5>            one line per row of the farm table
//   entry;<village>;<name>;<mode>;<phase>;<row>;<rowCount>;<due>;<target>;
//         <sent target>;<sent x>;<sent y>;<sent travel days>;<sent task text>
// Texts have '%', ';', CR and LF written as %25, %3B, %0D and %0A; times are days as the records
// keep them.
std::string ResumeText(const ResumeState& state);
// Nothing when the text is no such file or one of its lines cannot be read: a damaged file.
std::optional<ResumeState> ParseResumeText(std::string_view text);

// Keeps kResumeFileName as what runs changes, and resumes from it after an Initialization.
class TaskResume : public QObject {
public:
    // `enabled` says whether the user wants tasks resumed ("Возобновлять задания после перезапуска").
    TaskResume(util::Context& context, AccountModel& model, BuildAutomation& build, FarmAutomation& farm,
               std::function<bool()> enabled);

    // What runs now.
    ResumeState Collect() const;
    // After an Initialization that ran to its end: resumes what the file holds for the villages
    // that still match, with one log line per village and kind, and keeps the file from now on. A
    // file that cannot be read is set aside with a line and never stops the start.
    void ResumeAfterInitialization();
    // Writes the file when what runs changed since the last write; false when it could not be
    // written. Nothing is written before the first ResumeAfterInitialization: until then the
    // program knows none of what runs, and the file holds the last run's.
    bool Save();
    // Closing: a last save, and none after it.
    void Stop();

    // How often what runs is looked at for a change.
    static constexpr int kSaveIntervalMs = 3000;

private:
    void Apply(const ResumeState& state);

    util::Context& ctx;
    AccountModel& accountModel;
    BuildAutomation& building;
    FarmAutomation& farming;
    std::function<bool()> resumeEnabled;
    QTimer* saveTimer = nullptr;
    bool keeping = false;
    std::string written;
};

inline constexpr std::string_view kBuildResumedLine = "Задание на постройку возобновлено";
inline constexpr std::string_view kFarmResumedLine = "Задание на фарм возобновлено";

}  // namespace velmo::features

#pragma once

#include <string>
#include <vector>

#include <QTimer>

#include "features/BuildTaskControl.h"

// The construction automation as the farm side drives it, recorded: which villages run a build
// task is set by the test, the stop and start commands are noted in order ("stop 0", "start 0"),
// and the construction timer is a real timer the farm side holds off and lets run again.
class RecordingBuildControl : public velmo::features::BuildTaskControl {
public:
    RecordingBuildControl() { BuildTimer.setObjectName(QStringLiteral("BuildTimer")); }

    bool isRunning(int v) const override {
        return v >= 0 && v < static_cast<int>(running.size()) && running[v];
    }
    void StopBuildClick(int v) override { calls.push_back("stop " + std::to_string(v)); }
    void StartBuildClick(int v) override { calls.push_back("start " + std::to_string(v)); }
    bool HoldBuildTimer() override {
        const bool wasActive = BuildTimer.isActive();
        BuildTimer.stop();
        return wasActive;
    }
    void ResumeBuildTimer() override { BuildTimer.start(); }

    std::vector<bool> running;
    std::vector<std::string> calls;
    QTimer BuildTimer;
};

#pragma once

namespace velmo::features {

// The construction automation as another feature drives it: the farm side restarts a village's
// running build task after its troops are back, and holds the construction tick off while it
// sends troops, so the two never talk to the server at once.
class BuildTaskControl {
public:
    virtual ~BuildTaskControl() = default;

    // The village's build task runs (its "Начать постройку" button is disabled).
    virtual bool isRunning(int v) const = 0;
    // As the village's "Остановить постройку" and "Начать постройку" buttons do.
    virtual void StopBuildClick(int v) = 0;
    virtual void StartBuildClick(int v) = 0;
    // Stops the construction timer; returns whether it was running.
    virtual bool HoldBuildTimer() = 0;
    // Lets the construction timer run again, unless the window is closing.
    virtual void ResumeBuildTimer() = 0;
};

}  // namespace velmo::features

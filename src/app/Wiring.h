#pragma once

namespace velmo::features {
class BuildAutomation;
class FarmAutomation;
}  // namespace velmo::features

namespace velmo::shell {
class TForm1;
}  // namespace velmo::shell

namespace velmo::app {

class Bot;

// The one table of what runs when: which feature command a button, a box, a table's double click
// or a timer of the window starts. Every command runs inside the window's error boundary, every
// tick inside its tick boundary. Each connection ends with the object that runs it.

// "Инициализация", "Инфа об игроке" and both features.
void WireWindow(shell::TForm1& form, Bot& bot);
// The construction commands of every village page, the build and resource timers, and their
// stop at closing.
void WireBuildCommands(shell::TForm1& form, features::BuildAutomation& build);
// The troop commands of every village page, the farm timer, and its stop at closing.
void WireFarmCommands(shell::TForm1& form, features::FarmAutomation& farm);

}  // namespace velmo::app

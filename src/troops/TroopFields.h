#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "util/Records.h"

namespace velmo::troops {

// The decisions of the two-step troop-sending exchange on a2b.php, as plain functions: the task
// text of a farm task, the troop fields it stands for, the two forms, and the readers of the
// pages the exchange receives. Nothing here talks to the server.

// Form fields as "name=value" texts, in the order they are posted; the transport encodes the values.
using FieldList = std::vector<std::string>;

inline constexpr int kTroopRows = 11;  // rows t1..t11 of the troop grid
inline constexpr int kSecondFormHiddenInputs = 15;

// Logged when the "Отправить" column states no troops; the server is then not contacted.
inline constexpr std::string_view kNoTroopsLine = "Войска не заданы";
// Logged when the server answers the first form with its refusal notice.
inline constexpr std::string_view kRefusedLine = "Данные заданы неверно";

// The kind of mission, one item "c=K&" per checked box, in this order.
struct MissionBoxes {
    bool farmPodkrep = false;    // c=2, reinforcement
    bool farmNapadenie = false;  // c=3, attack
    bool farmNabeg = true;       // c=4, raid
};

// The task text from the "Отправить" column of the troop grid (rows 1 to 11, index 0 is row 1):
// "t" + row + "=" + the cell as typed + "&" for every cell that is neither empty nor "0", then the
// mission items. Empty when no cell states troops, whatever the boxes say: the caller then logs
// kNoTroopsLine.
std::string BuildTaskText(const std::vector<std::string>& sendColumn, const MissionBoxes& mission);

// The twelve troop fields of the first form: t1= .. t11= and c=. A row the task text does not name
// is sent empty; "all" becomes the village's current count of that row's unit; any other value is
// sent as written. An item not closed by "&" has an empty value. The key "t1=" is never found
// inside "t11=", since the character before "1=" there is a digit, not "t".
FieldList BuildTroopFields(const util::Village& village, std::string_view taskText);

// A hidden input of a form as the page writes it.
struct HiddenInput {
    std::string name;
    std::string value;
};

// Takes the next hidden input from `page` and advances `page` past it. When no further hidden
// input exists the result has an empty name and value and `page` is left as it was.
HiddenInput CutHiddenInput(std::string_view& page);

// The first `count` hidden inputs of a page in page order; missing ones are empty.
std::vector<HiddenInput> ReadHiddenInputs(std::string_view page, int count);

// Where the first form sends the troops.
struct FormTarget {
    std::string x;
    std::string y;
    std::string dname;
};

// A target by map coordinates (the scheduler's send): decimal, negative ones with their sign.
FormTarget TargetAt(int32_t x, int32_t y);

// The probe's target from a task row: by X and Y as typed when both are non-empty, otherwise by
// the name (x and y sent empty).
FormTarget ProbeTarget(std::string_view nameCell, std::string_view xCell, std::string_view yCell);

// The first form, 18 fields: the twelve troop fields, the troop page's first hidden input, x, y,
// dname, "s1.x=38", "s1.y=5".
FieldList BuildFirstForm(const FieldList& troopFields, const HiddenInput& firstHidden,
                         const FormTarget& target);

// The second form, 17 fields: the confirmation page's first fifteen hidden inputs in page order (a
// missing one sent as "="), then "s1.x=38" and "s1.y=10".
FieldList BuildSecondForm(const std::vector<HiddenInput>& hiddenInputs);

// What the answer to the first form tells: the server's refusal, or the target's name, its player
// and the travel time as the server words them. A missing marker gives an empty text.
struct ConfirmationPage {
    bool refused = false;
    std::string name;
    std::string targetLink;  // the href of the target's link
    std::string player;
    std::string playerLink;  // the href of the player's link
    std::string travelTime;
};

// Reads the answer to the first form. Never fails on a hostile page.
ConfirmationPage ReadConfirmationPage(std::string_view page);

// The coordinates that a target link carries as "x=" and "y=" query values, when it carries both
// as integers (a target given by name can have its X and Y filled from them).
struct LinkCoordinates {
    bool found = false;
    int32_t x = 0;
    int32_t y = 0;
};
LinkCoordinates CoordinatesFromLink(std::string_view href);

}  // namespace velmo::troops

#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace velmo::construction {

// The build queue of a village is the text of its queue edit: items, each ended by ';'.
// Text after the last ';' is not an item, and blanks belong to the item they stand in.
// These functions read and rewrite that text; they never check or repair what they do not touch.

enum class QueueItemKind {
    None,         // the text holds no ';': the queue is empty
    Auto,         // "auto": hand the village over to the automatic mode
    Slot,         // raise the building or field in `slot` by one level
    NewBuilding,  // put up the building `name` in the empty centre slot `slot`
    Invalid,      // empty, or a slot part that is no slot number
};

struct QueueItem {
    QueueItemKind kind = QueueItemKind::None;
    int32_t slot = 0;  // 0..40 for Slot and NewBuilding, else 0
    std::string name;  // the building name of a NewBuilding item, else empty
};

inline constexpr int32_t kLastSlot = 40;
inline constexpr int32_t kLastFieldSlot = 18;  // slots 1..18 are fields, 19..40 the village centre

// A slot number is plain decimal digits (leading zeros allowed) of a value 0..40; no sign, no blanks.
// Returns -1 for anything else.
int32_t SlotFromText(std::string_view text);

inline bool isFieldSlot(int32_t slot) {
    return slot <= kLastFieldSlot;
}

// The head item (the text before the first ';') and what it asks for. An item "N&" with an empty
// name is a plain Slot item; the name is everything after the first '&'.
QueueItem HeadItem(std::string_view queue);

// Deletes everything up to and including the first ';' and returns it; a text without ';' is left
// as it is (the result is then empty).
std::string RemoveHeadItem(std::string& queue);

// The queue edit's text after an attempt that took an item off its working copy of the queue. The
// copy was `before` when the attempt began and is `after` now; `consumed` is the item taken, with
// its ';'. The user may have changed the edit while the attempt waited for the server (`current`):
// text appended behind `before` stays behind `after`; a text that no longer starts with `before`
// loses only `consumed` from its head, and only when it still starts with it.
std::string QueueAfterAttempt(std::string_view current, std::string_view before, std::string_view after,
                              std::string_view consumed);

// The appenders of the window: each adds one item at the very end, after whatever stands there.
// A field row adds its id cell; a centre row marked "Новое здание" adds "id&name" with the name
// selected in the new-building list, any other centre row its id; the button adds "auto".
void AppendFieldItem(std::string& queue, std::string_view idCell);
void AppendCentreItem(std::string& queue, std::string_view col0, std::string_view col2,
                      std::string_view newBuildingName);
void AppendAuto(std::string& queue);

// The centre view's mark of an empty slot.
inline constexpr std::string_view kNewBuildingMark = "Новое здание";

// Moves the first item of the other kind than `attemptedSlot` (field versus centre building) to the
// head; all other items keep their order. A text not ending in ';' gets one first, which stays even
// when nothing moves. An item's kind follows its slot number even beyond 40 ("41" counts as a
// centre item); items whose slot part is no number in the slot syntax ("auto", letters, a sign,
// empty) are of neither kind and are passed over.
void PromoteOtherKind(int attemptedSlot, std::string& queue);

}  // namespace velmo::construction

#include "construction/BuildQueue.h"

#include <algorithm>
#include <optional>

namespace velmo::construction {

namespace {

constexpr std::string_view kAutoItem = "auto";

std::string_view SlotPart(std::string_view item) {
    return item.substr(0, item.find('&'));
}

// The kind of an item's slot number for the promotion walk: true for a field, false for a centre
// building, nothing for a slot part that is no number. The number's size decides, not whether the
// slot exists: an item such as "41" is moved like a centre item, so that the second attempt meets
// it and reports the queue error instead of building around it.
std::optional<bool> IsFieldNumber(std::string_view slotPart) {
    if (slotPart.empty()) {
        return std::nullopt;
    }
    for (char c : slotPart) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
    }
    const size_t firstDigit = std::min(slotPart.find_first_not_of('0'), slotPart.size());
    std::string_view digits = slotPart.substr(firstDigit);
    // Three significant digits or more are far above every field; fewer cannot overflow.
    if (digits.size() > 2) {
        return false;
    }
    int32_t value = 0;
    for (char c : digits) {
        value = value * 10 + (c - '0');
    }
    return isFieldSlot(value);
}

}  // namespace

int32_t SlotFromText(std::string_view text) {
    if (text.empty()) {
        return -1;
    }
    int32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return -1;
        }
        value = value * 10 + (c - '0');
        // Leading zeros keep the value at 0, so stopping here also bounds any run of digits.
        if (value > kLastSlot) {
            return -1;
        }
    }
    return value;
}

QueueItem HeadItem(std::string_view queue) {
    QueueItem head;
    size_t end = queue.find(';');
    if (end == std::string_view::npos) {
        return head;
    }
    std::string_view item = queue.substr(0, end);
    if (item == kAutoItem) {
        head.kind = QueueItemKind::Auto;
        return head;
    }
    int32_t slot = SlotFromText(SlotPart(item));
    if (slot < 0) {
        head.kind = QueueItemKind::Invalid;
        return head;
    }
    head.slot = slot;
    size_t amp = item.find('&');
    if (amp != std::string_view::npos && amp + 1 < item.size()) {
        head.kind = QueueItemKind::NewBuilding;
        head.name = std::string(item.substr(amp + 1));
    } else {
        head.kind = QueueItemKind::Slot;
    }
    return head;
}

std::string RemoveHeadItem(std::string& queue) {
    const size_t end = queue.find(';');
    if (end == std::string::npos) {
        return {};
    }
    std::string head = queue.substr(0, end + 1);
    queue.erase(0, end + 1);
    return head;
}

std::string QueueAfterAttempt(std::string_view current, std::string_view before, std::string_view after,
                              std::string_view consumed) {
    if (current.substr(0, before.size()) == before) {
        return std::string(after) + std::string(current.substr(before.size()));
    }
    if (!consumed.empty() && current.substr(0, consumed.size()) == consumed) {
        return std::string(current.substr(consumed.size()));
    }
    return std::string(current);
}

void AppendFieldItem(std::string& queue, std::string_view idCell) {
    queue.append(idCell);
    queue.push_back(';');
}

void AppendCentreItem(std::string& queue, std::string_view col0, std::string_view col2,
                      std::string_view newBuildingName) {
    queue.append(col0);
    if (col2 == kNewBuildingMark) {
        queue.push_back('&');
        queue.append(newBuildingName);
    }
    queue.push_back(';');
}

void AppendAuto(std::string& queue) {
    queue.append(kAutoItem);
    queue.push_back(';');
}

void PromoteOtherKind(int attemptedSlot, std::string& queue) {
    if (queue.empty()) {
        return;
    }
    if (queue.back() != ';') {
        queue.push_back(';');
    }
    const bool attemptedField = isFieldSlot(attemptedSlot);
    size_t start = 0;
    while (start < queue.size()) {
        size_t end = queue.find(';', start);
        std::string_view item = std::string_view(queue).substr(start, end - start);
        const std::optional<bool> field = IsFieldNumber(SlotPart(item));
        if (field && *field != attemptedField) {
            std::string moved = queue.substr(start, end + 1 - start);
            queue.erase(start, end + 1 - start);
            queue.insert(0, moved);
            return;
        }
        start = end + 1;
    }
}

}  // namespace velmo::construction

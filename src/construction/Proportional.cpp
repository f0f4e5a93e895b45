#include "construction/Proportional.h"

#include "construction/BuildQueue.h"
#include "util/EventLog.h"
#include "util/Text.h"

namespace velmo::construction {

using util::EventLog;
using util::IntFromText;
using util::town;
using util::Village;

namespace {

// Genitive names, as the lagging-resource line reads them.
constexpr std::array<std::string_view, 4> kLaggingLines = {
    "Не хватает производительности: Дерева",
    "Не хватает производительности: Глины",
    "Не хватает производительности: Железа",
    "Не хватает производительности: Зерна",
};

std::string SlotMention(const town& slot) {
    return slot.title + " (id=" + std::to_string(slot.id) + ")";
}

}  // namespace

std::array<int32_t, 4> ProportionShares(std::string_view proportionText) {
    std::array<int32_t, 4> shares{};
    std::string_view rest = proportionText;
    for (int k = 0; k < 3; ++k) {
        size_t slash = rest.find('/');
        if (slash == std::string_view::npos) {
            continue;
        }
        shares[k] = IntFromText(rest.substr(0, slash));
        rest.remove_prefix(slash + 1);
    }
    shares[3] = IntFromText(rest);
    return shares;
}

// Long: the choice is one walk in the order the rule states it (shares, the resource furthest
// behind, the cheapest field of its kind, the lines logged on the way); cut into parts, the order
// of its steps would be harder to check against the rule.
std::string ChooseProportionalField(const Village& village, std::string_view proportionText, EventLog& log) {
    const std::array<int32_t, 4> shares = ProportionShares(proportionText);

    int m = 0;
    for (int k = 1; k < 4; ++k) {
        if (shares[k] > shares[m]) {
            m = k;
        }
    }
    // Normalising by a share of 0 (or by a negative one, which would turn every comparison round)
    // has no meaning: the user has not said what to aim for.
    if (shares[m] <= 0) {
        log.LogLine("Пропорция не задана (нет ни одной положительной доли), поле не выбрано");
        return "";
    }

    // Single precision on purpose: the ties between resources are decided in the precision the
    // choice has always been made in.
    const float referenceShare = static_cast<float>(shares[m]);
    const float referenceProduction = static_cast<float>(village.resources[m].perHour);
    float best = 0.0f;
    int d = m;
    for (int k = 0; k < 4; ++k) {
        float share = static_cast<float>(shares[k]) / referenceShare;
        // Without production of the reference resource there are no ratios to compare; every
        // ratio counts as 0, so the resource with the largest share is the one that lags.
        float ratio = referenceProduction == 0.0f
                          ? 0.0f
                          : static_cast<float>(village.resources[k].perHour) / referenceProduction;
        float diff = share - ratio;
        if (diff >= best) {
            best = diff;
            d = k;
        }
    }
    log.LogLine(kLaggingLines[d]);

    const int32_t wantedGid = d + 1;
    int field = 0;
    for (int k = 1; k <= kLastFieldSlot; ++k) {
        const town& slot = village.towns[k];
        if (slot.gid == wantedGid && (field == 0 || slot.level < village.towns[field].level)) {
            field = k;
        }
    }
    if (field == 0) {
        log.LogLine("Нет ни одного поля этого вида, поле не выбрано");
        return "";
    }
    const town& chosenField = village.towns[field];
    log.LogLine("Найдено минимальное по уровню поле: " + SlotMention(chosenField));

    int32_t storage = 0;
    int storageSlotIndex = 0;
    for (int k = 0; k < 4; ++k) {
        if (chosenField.cost[k] <= village.resources[k].capacity) {
            continue;
        }
        const bool crop = k == 3;
        log.LogLine(crop ? "Нехватает емкости амбара" : "Нехватает емкости склада");
        const int32_t storageGid = crop ? kGranaryGid : kWarehouseGid;
        for (int s = kLastFieldSlot + 1; s <= kLastSlot; ++s) {
            const town& slot = village.towns[s];
            if (slot.gid == storageGid && slot.level < kStorageLevelLimit) {
                storage = slot.id;
                storageSlotIndex = s;
            }
        }
    }

    int32_t chosen = chosenField.id;
    if (storage != 0) {
        chosen = storage;
        log.LogLine("Будет начато строительство: " + SlotMention(village.towns[storageSlotIndex]));
    }
    return std::to_string(chosen) + ";";
}

}  // namespace velmo::construction

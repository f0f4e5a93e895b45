/*
 * Gives journal kinds their Russian names and copies a village's resource figures into a sample
 * that holds its own values, so later updates of the village record do not change a sample already
 * taken.
 */
#include "util/JournalEvent.h"

namespace velmo::util {

const char* JournalKindText(JournalKind kind) {
    switch (kind) {
        case JournalKind::ConstructionStarted:
            return "постройка начата";
        case JournalKind::BuildStopped:
            return "задание на постройку остановлено";
        case JournalKind::FarmSent:
            return "отправка на фарм";
        case JournalKind::Failure:
            return "сбой";
        case JournalKind::Login:
            return "вход";
        case JournalKind::Relogin:
            return "повторный вход";
        case JournalKind::LoginFailed:
            return "вход не удался";
    }
    // Reached by a value that matches no enumerator, such as an arbitrary number cast to the enum.
    return "?";
}

ResourceSample SampleOf(const Village& village, int v, double now) {
    ResourceSample sample;
    sample.time = now;
    sample.village = v;
    sample.villageName = village.name;
    for (size_t r = 0; r < village.resources.size(); ++r) {
        sample.stock[r] = village.resources[r].stock;
        sample.capacity[r] = village.resources[r].capacity;
        sample.perHour[r] = village.resources[r].perHour;
    }
    return sample;
}

}  // namespace velmo::util

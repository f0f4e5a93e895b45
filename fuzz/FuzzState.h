#pragma once

#include <cmath>
#include <cstdlib>
#include <string>

#include "util/Clock.h"
#include "util/CostTables.h"
#include "util/EventLog.h"
#include "util/Records.h"

// A small account for the fuzz targets: three villages, the middle one current, with stocks,
// productions (one of them zero, one falling), field titles and a few centre buildings, so that
// every branch of the readers that looks at the records has something to look at.
inline velmo::util::GameState FuzzState() {
    velmo::util::GameState state;
    state.villages.resize(3);
    state.villageCount = 3;
    state.currentVillage = 1;
    state.baseUrl = "http://127.0.0.1:1/";
    state.buildUrl = state.baseUrl + "build.php?id=";
    state.dorf2Url = state.baseUrl + "dorf2.php";
    for (velmo::util::Village& village : state.villages) {
        village.resources[0] = {120, 500, 800, 500};
        village.resources[1] = {0, 10, 800, 10};
        village.resources[2] = {80, 390, 800, 390};
        village.resources[3] = {-15, 610, 1200, 610};
        village.towns[1].title = "Лесопилка уровень 3";
        village.towns[2].title = "Ферма уровень 2";
        village.towns[18].title = "Глиняный карьер уровень 1";
        village.towns[19].gid = 15;
        village.towns[20].gid = 10;
        village.towns[40].gid = 33;
    }
    state.villages[1].towns[40].gid = 0;
    return state;
}

inline const velmo::util::CostTables& FuzzTables() {
    static const velmo::util::CostTables tables = velmo::util::FillCostTables();
    return tables;
}

// What no page may ever do to the records: a negative lack, or a wait that is negative or no number.
inline void CheckRecords(const velmo::util::GameState& state) {
    for (const velmo::util::Village& village : state.villages) {
        for (const velmo::util::town& slot : village.towns) {
            for (int32_t lack : slot.lack) {
                if (lack < 0) {
                    std::abort();
                }
            }
            if (!(slot.waitTime >= 0) || !std::isfinite(slot.waitTime)) {
                std::abort();
            }
        }
    }
}

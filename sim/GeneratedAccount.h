#pragma once

#include <string>

namespace sim {

// The shape of an account made up for tests, benchmarks and trials on a large account.
struct AccountShape {
    int villages = 3;
    bool romans = true;  // else teutons: no building bonus, one construction at a time
    // Every third village has a field under construction, as an account in play has.
    bool constructions = true;
};

// The account as the local server's JSON describes it (login "Бенчмарк", password "secret"):
// villages named after eight Cyrillic names and their number ("Заречье 2"), all six village types
// in turn, fields and about ten buildings at mixed levels, nine empty places, troops in every
// village and the hero in the first. Village i has id 1000 + i.
std::string AccountJson(const AccountShape& shape);

}  // namespace sim

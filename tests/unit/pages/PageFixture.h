#pragma once

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "util/Files.h"

// A page of tests/fixtures/pages as the local game server serves it; a missing file fails the test.
inline std::string LoadPage(const std::string& name) {
    const std::optional<std::string> text =
        velmo::util::ReadWholeFile(std::string(FIXTURE_DIR) + "/pages/" + name);
    if (!text) {
        ADD_FAILURE() << "fixture missing: " << name;
        return {};
    }
    return *text;
}

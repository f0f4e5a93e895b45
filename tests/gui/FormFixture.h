#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QString>

#include "TempDir.h"
#include "shell/Form1.h"
#include "util/Clock.h"
#include "util/DateTime.h"
#include "util/Random.h"

// A window made in a fresh current directory, at 05.03.2009 7:04:09 on a hand-moved clock, with its
// error boxes and tray notifications recorded instead of shown.
class FormTest : public ::testing::Test {
protected:
    std::unique_ptr<velmo::shell::TForm1> MakeForm() {
        auto form = std::make_unique<velmo::shell::TForm1>(clock, random, keyPath());
        form->setErrorReporter([this](const QString&, const QString& message) { errors.push_back(message); });
        form->setNotifier([this](const QString&, const QString& message) { notes.push_back(message); });
        return form;
    }
    std::string keyPath() const { return (dir.dir() / "config" / "secret.key").string(); }

    // Names the villages of the table and builds their pages, as the Initialization does.
    static void MakeVillages(velmo::shell::TForm1& form, const std::vector<std::string>& names) {
        velmo::util::GameState& state = form.state();
        state.villageCount = static_cast<int32_t>(names.size());
        state.villages.assign(names.size(), velmo::util::Village{});
        for (size_t i = 0; i < names.size(); ++i) {
            state.villages[i].name = names[i];
        }
        ASSERT_TRUE(form.InitRegistries(state.villageCount));
        while (form.DeleteOldPage()) {
        }
        form.CreateVillagePages();
    }

    static QString LastLogLine(velmo::shell::TForm1& form) {
        const auto& lines = form.eventLog().lines();
        return lines.empty() ? QString() : QString::fromStdString(lines.back());
    }

    TempDir dir;
    velmo::util::ManualClock clock{velmo::util::EncodeDateTime(2009, 3, 5, 7, 4, 9)};
    velmo::util::Random random{7};
    std::vector<QString> errors;
    std::vector<QString> notes;
};

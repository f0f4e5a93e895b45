#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "features/SecretStore.h"
#include "features/SettingsFile.h"
#include "util/Encoding.h"
#include "util/Files.h"

using velmo::util::Cp1251ToUtf8;
using velmo::util::JoinCrLf;
using velmo::util::SanitizeUtf8;
using velmo::util::SplitLines;
using velmo::util::ThroughCp1251;
using velmo::util::Utf8ToCp1251;
using namespace velmo::features;

namespace {

// One key for the whole run, in a folder of its own, so stored passwords decrypt and protect.
SecretStore& Secrets() {
    static SecretStore* store = [] {
        std::string folder = (std::filesystem::temp_directory_path() / "velmo-fuzz-XXXXXX").string();
        if (::mkdtemp(folder.data()) == nullptr) {
            std::abort();
        }
        return new SecretStore(folder + "/secret.key");
    }();
    return *store;
}

// Whatever a settings file holds, what it gives is written back so that it reads back the same.
void SettingsRoundTrip(std::string_view text) {
    Settings read;
    ApplySettingsText(text, read, Secrets());
    const SettingsText written = FormatSettingsText(read, Secrets());
    if (!written.problem.empty()) {
        return;
    }
    Settings again;
    ApplySettingsText(Cp1251ToUtf8(Utf8ToCp1251(written.text)), again, Secrets());
    if (!(again == read)) {
        std::abort();
    }
}

// Whatever an option file holds, its villages' texts are written and read back unchanged, and the
// lines of villages not in the table are kept.
void OptionRoundTrip(std::string_view text) {
    const std::vector<std::string> lines = SplitLines(text);
    // Names that the file tells apart: two names that differ only in characters Windows-1251
    // lacks share their lines, as two villages of one name do.
    std::vector<std::string> names;
    std::set<std::string> seen;
    for (const std::string& line : lines) {
        const std::string name = OptionLineName(line);
        if (!name.empty() && seen.insert(ThroughCp1251(name)).second && names.size() < 8) {
            names.push_back(name);
        }
    }
    const std::vector<OptionUpdate> updates = ApplyOptionLines(lines, names);
    std::vector<VillageOptions> villages;
    for (size_t i = 0; i < names.size(); ++i) {
        villages.push_back({names[i], updates[i].queue.value_or("q"), updates[i].proportion.value_or("p")});
    }
    std::vector<std::string> refused;
    const std::vector<std::string> written = FormatOptionLines(villages, lines, &refused);
    const std::vector<std::string> back = SplitLines(Cp1251ToUtf8(Utf8ToCp1251(JoinCrLf(written))));
    const std::vector<OptionUpdate> again = ApplyOptionLines(back, names);
    for (size_t i = 0; i < villages.size(); ++i) {
        const bool kept =
            FileTextProblem(villages[i].queue).empty() && FileTextProblem(villages[i].proportion).empty();
        if (kept && (again[i].queue != villages[i].queue || again[i].proportion != villages[i].proportion)) {
            std::abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    // The files are Windows-1251 on disk; the readers take them converted, and hostile UTF-8 too.
    for (const std::string& text : {Cp1251ToUtf8(bytes), SanitizeUtf8(bytes)}) {
        SettingsRoundTrip(text);
        OptionRoundTrip(text);
    }
    return 0;
}

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "troops/FarmFiles.h"

using velmo::troops::FarmFileSafeName;
using velmo::troops::FarmRow;
using velmo::troops::FarmRowFromFileBytes;
using velmo::troops::FarmTaskFileBytes;
using velmo::troops::FarmTaskFilePath;

// The farm task file reader: whatever a file holds gives a row whose cells, written again, read back
// the same (an empty cell comes back as the single blank that marks it); and whatever a village is
// called, its files stay inside the farm folder.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const FarmRow row = FarmRowFromFileBytes(bytes);
    const FarmRow again = FarmRowFromFileBytes(FarmTaskFileBytes(row));
    for (size_t k = 0; k < row.size(); ++k) {
        if (again[k] != (row[k].empty() ? " " : row[k])) {
            std::abort();
        }
    }
    const std::string safe = FarmFileSafeName(bytes);
    if (safe.empty() || safe == "." || safe.find("..") != std::string::npos ||
        safe.find_first_of("/\\#") != std::string::npos || safe.find('\0') != std::string::npos) {
        std::abort();
    }
    const std::string path = FarmTaskFilePath(bytes, 12);
    if (path.rfind("farm/", 0) != 0 || path.find('/', 5) != std::string::npos) {
        std::abort();
    }
    return 0;
}

#include "pages/Resources.h"

#include "util/Clock.h"
#include "util/Text.h"

namespace velmo::pages {

using util::Clock;
using util::CutBetween;
using util::IntFromText;
using util::resource;

namespace {

// The production in the element's title, then the stock up to "/".
void ReadProductionAndStock(std::string_view marker, std::string_view& bar, resource& r) {
    r.perHour = IntFromText(CutBetween(marker, ">", bar));
    r.stock = IntFromText(CutBetween(">", "/", bar));
    r.baseStock = r.stock;
}

}  // namespace

bool ReadResources(std::string_view page, std::array<resource, 4>& res, double& resStamp,
                   const Clock& clock) {
    const std::size_t start = page.find("id=\"lres0\"");
    if (start == std::string_view::npos) {
        return false;
    }
    page.remove_prefix(start);

    ReadProductionAndStock("id=l4 title=", page, res[0]);
    res[0].capacity = IntFromText(CutBetween("/", "<", page));
    res[1].capacity = res[0].capacity;
    res[2].capacity = res[0].capacity;

    // Clay's and iron's own capacity texts repeat wood's and are not read.
    ReadProductionAndStock("id=l3 title=", page, res[1]);
    ReadProductionAndStock("id=l2 title=", page, res[2]);

    ReadProductionAndStock("id=l1 title=", page, res[3]);
    res[3].capacity = IntFromText(CutBetween("/", "<", page));

    resStamp = clock.now();
    return true;
}

}  // namespace velmo::pages

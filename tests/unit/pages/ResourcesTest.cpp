/*
 * Checks ReadResources, which takes production, stock and capacity of the four resources from the
 * bar of a page and stamps the time of the reading from the clock passed in. Its result tells
 * whether the page had a bar; without one, neither the resources nor the stamp change.
 */
#include <gtest/gtest.h>

#include "PageFixture.h"
#include "pages/Resources.h"
#include "util/Clock.h"

using velmo::pages::ReadResources;
using velmo::util::ConversionError;
using velmo::util::ManualClock;
using velmo::util::resource;

namespace {

void ExpectResource(const resource& r, int32_t perHour, int32_t stock, int32_t capacity) {
    EXPECT_EQ(r.perHour, perHour);
    EXPECT_EQ(r.stock, stock);
    // A fresh reading sets the base stock to the stock just read.
    EXPECT_EQ(r.baseStock, stock);
    EXPECT_EQ(r.capacity, capacity);
}

}  // namespace

TEST(ReadResources, ReadsTheBarAndStampsTheTime) {
    ManualClock clock(40000.5);
    std::array<resource, 4> res{};
    double resStamp = 0;
    ASSERT_TRUE(ReadResources(LoadPage("dorf1.html"), res, resStamp, clock));
    ExpectResource(res[0], 120, 500, 800);
    ExpectResource(res[1], 100, 420, 800);
    ExpectResource(res[2], 80, 390, 800);
    ExpectResource(res[3], -15, 610, 1200);
    EXPECT_EQ(resStamp, 40000.5);
}

// The cells l4 to l1 hold wood, clay, iron and crop. Both 999 are ignored in favour of wood's 300,
// while crop keeps its own 400.
TEST(ReadResources, ClayAndIronShareWoodsCapacityAndCropHasItsOwn) {
    ManualClock clock(1);
    std::array<resource, 4> res{};
    double resStamp = 0;
    ReadResources(
        "<div id=\"lres0\"><td id=l4 title=1>2/300</td><td id=l3 title=4>5/999</td>"
        "<td id=l2 title=7>8/999</td><td id=l1 title=10>11/400</td>",
        res, resStamp, clock);
    ExpectResource(res[1], 4, 5, 300);
    ExpectResource(res[2], 7, 8, 300);
    ExpectResource(res[3], 10, 11, 400);
}

TEST(ReadResources, PageWithoutBarChangesNothingNotEvenTheStamp) {
    ManualClock clock(2);
    std::array<resource, 4> res{};
    res[0] = {5, 6, 7, 8};
    double resStamp = 1.5;
    EXPECT_FALSE(ReadResources("<td id=l4 title=120>500/800</td>", res, resStamp, clock));
    EXPECT_EQ(resStamp, 1.5);
    EXPECT_EQ(res[0].perHour, 5);
    EXPECT_EQ(res[0].baseStock, 8);
}

TEST(ReadResources, HostileBarsNeverCrash) {
    struct Case {
        const char* name;
        std::string page;
        bool throws;
    };
    // Once the marker is found, missing pieces are no error: the reading succeeds and is stamped.
    // Only a number that cannot be converted throws.
    const Case kCases[] = {
        {"cut after the marker", "<div id=\"lres0\"", false},
        {"cut inside wood", "<div id=\"lres0\"><td id=l4 title=12>3", false},
        {"elements missing", "<div id=\"lres0\">></>/<", false},
        {"number beyond 32 bits", "<div id=\"lres0\"><td id=l4 title=99999999999>1/2<", true},
        {"two signs", "<div id=\"lres0\"><td id=l4 title=--5>1/2<", true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        ManualClock clock(3);
        std::array<resource, 4> res{};
        double resStamp = 0;
        if (c.throws) {
            EXPECT_THROW(ReadResources(c.page, res, resStamp, clock), ConversionError);
        } else {
            EXPECT_TRUE(ReadResources(c.page, res, resStamp, clock));
            EXPECT_EQ(resStamp, 3);
        }
    }
}

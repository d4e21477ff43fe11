// Callback sorting: the exact callback sequences, indexes kept inside the range, equal
// results of the two sorts, and a quick sort whose nesting stays small for any input.
#include <qzwutil.h>

#include "support/fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace {

class Sort : public qzwtest::PlatformTest {};

// Elements indexed from `base`; every call is checked against the allowed range and, when
// asked, recorded as "c(i,j)" or "s(i,j)".
struct Recorder {
    int base = 0;
    std::vector<int> values;
    bool record = true;
    std::string trace;
    int lowest = INT32_MAX, highest = INT32_MIN;
    long calls = 0;

    int& At(SHORT i) { return values.at(static_cast<size_t>(i - base)); }
    void Note(char kind, SHORT i, SHORT j) {
        ++calls;
        lowest = std::min({lowest, int(i), int(j)});
        highest = std::max({highest, int(i), int(j)});
        if (record)
            trace += std::string(trace.empty() ? "" : " ") + kind + "(" + std::to_string(i) + "," +
                     std::to_string(j) + ")";
    }
};

SHORT Compare(LPVOID data, SHORT i, SHORT j) {
    auto* r = static_cast<Recorder*>(data);
    r->Note('c', i, j);
    int a = r->At(i), b = r->At(j);
    return a < b ? -1 : (a == b ? 0 : 1);
}

void Swap(LPVOID data, SHORT i, SHORT j) {
    auto* r = static_cast<Recorder*>(data);
    r->Note('s', i, j);
    std::swap(r->At(i), r->At(j));
}

Recorder Make(std::vector<int> values, int base = 0) {
    Recorder r;
    r.base = base;
    r.values = std::move(values);
    return r;
}

enum class Routine { Quick1, Quick2, Shell1, Shell2 };

void SortWith(Routine routine, Recorder& r, SHORT a, SHORT b = 0) {
    switch (routine) {
    case Routine::Quick1:
        QSORT1QZW(&r, a, Compare, Swap);
        break;
    case Routine::Quick2:
        QSORT2QZW(&r, a, b, Compare, Swap);
        break;
    case Routine::Shell1:
        SHELLSORT1QZW(&r, a, Compare, Swap);
        break;
    case Routine::Shell2:
        SHELLSORT2QZW(&r, a, b, Compare, Swap);
        break;
    }
}

TEST_F(Sort, ShortOrEmptyRangesCallNothing) {
    struct Row {
        Routine routine;
        SHORT a, b;
    } rows[] = {
        {Routine::Quick1, 0, 0}, {Routine::Quick1, 1, 0},          {Routine::Quick1, -3, 0},
        {Routine::Shell1, 0, 0}, {Routine::Shell1, 1, 0},          {Routine::Shell1, -3, 0},
        {Routine::Quick2, 2, 2}, {Routine::Quick2, 3, 1},          {Routine::Shell2, 2, 2},
        {Routine::Shell2, 3, 1}, {Routine::Quick2, 32767, -32768}, {Routine::Shell2, 32767, -32768},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message()
                     << "routine " << int(row.routine) << " (" << row.a << ", " << row.b << ")");
        Recorder r = Make({2, 1, 4, 3});
        SortWith(row.routine, r, row.a, row.b);
        EXPECT_EQ(r.calls, 0) << r.trace;
    }
}

TEST_F(Sort, EachSortMakesItsCompareAndSwapCallsInAnExactOrder) {
    struct Row {
        Routine routine;
        std::vector<int> values;
        SHORT a, b;
        const char* trace;
    } rows[] = {
        {Routine::Quick1, {2, 1}, 2, 0, "s(0,0) c(1,0) s(1,1) s(0,1)"},
        {Routine::Quick1, {1, 2}, 2, 0, "s(0,0) c(1,0) s(0,0)"},
        {Routine::Shell1, {2, 1}, 2, 0, "c(1,0) s(0,1) c(1,0)"},
        {Routine::Shell1, {1, 2}, 2, 0, "c(1,0)"},
        {Routine::Quick2,
         {3, 1, 2},
         0,
         2,
         "s(0,1) c(1,0) c(2,0) s(0,0) s(1,1) c(2,1) s(2,2) s(1,2)"},
        // With first 2 and last 5 only indexes 2 to 5 are passed: gap 2, then gap 1.
        {Routine::Shell2, {9, 9, 1, 2, 3, 4}, 2, 5, "c(4,2) c(5,3) c(3,2) c(4,3) c(5,4)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.trace);
        Recorder r = Make(row.values);
        SortWith(row.routine, r, row.a, row.b);
        EXPECT_EQ(r.trace, row.trace);
        EXPECT_TRUE(std::is_sorted(r.values.begin() + (row.routine == Routine::Shell2 ? 2 : 0),
                                   r.values.end()));
    }
}

// The middle index is taken from the whole 32-bit sum, truncated toward zero, so ranges at
// either end of the index space pick the true middle.
TEST_F(Sort, QuickSortMiddleIndexDoesNotWrap) {
    struct Row {
        SHORT first, last;
        const char* firstCall;
    } rows[] = {{32000, 32767, "s(32000,32383)"},
                {20000, 30000, "s(20000,25000)"},
                {-5, -2, "s(-5,-3)"},
                {-32768, -32700, "s(-32768,-32734)"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.firstCall);
        std::vector<int> values(row.last - row.first + 1);
        std::mt19937 rng(row.first);
        for (int& v : values)
            v = static_cast<int>(rng() % 1000);
        Recorder r = Make(values, row.first);
        SortWith(Routine::Quick2, r, row.first, row.last);
        EXPECT_EQ(r.trace.substr(0, r.trace.find(' ')), row.firstCall);
        EXPECT_EQ(r.lowest, row.first);
        EXPECT_EQ(r.highest, row.last);
        EXPECT_TRUE(std::is_sorted(r.values.begin(), r.values.end()));
    }
}

// Only indexes inside the range are passed; elements outside it are never touched.
TEST_F(Sort, BothSortsStayInsideTheRange) {
    for (Routine routine : {Routine::Quick2, Routine::Shell2}) {
        SCOPED_TRACE(int(routine));
        std::vector<int> values(32767);
        std::mt19937 rng(7);
        for (int& v : values)
            v = static_cast<int>(rng() % 100000);
        Recorder r = Make(values);
        r.record = false;
        SortWith(routine, r, 20000, 30000);
        EXPECT_GE(r.lowest, 20000);
        EXPECT_LE(r.highest, 30000);
        EXPECT_TRUE(std::equal(values.begin(), values.begin() + 20000, r.values.begin()));
        EXPECT_TRUE(std::equal(values.begin() + 30001, values.end(), r.values.begin() + 30001));
        EXPECT_TRUE(std::is_sorted(r.values.begin() + 20000, r.values.begin() + 30001));
    }
}

TEST_F(Sort, QuickAndShellGiveTheSameOrderForDistinctElements) {
    std::vector<int> values(3000);
    std::iota(values.begin(), values.end(), -1500);
    std::shuffle(values.begin(), values.end(), std::mt19937(42));
    Recorder quick = Make(values, 100), shell = Make(values, 100);
    quick.record = shell.record = false;
    SortWith(Routine::Quick2, quick, 100, 3099);
    SortWith(Routine::Shell2, shell, 100, 3099);
    EXPECT_EQ(quick.values, shell.values);
    EXPECT_TRUE(std::is_sorted(quick.values.begin(), quick.values.end()));

    Recorder quick1 = Make(values), shell1 = Make(values);
    quick1.record = shell1.record = false;
    SortWith(Routine::Quick1, quick1, 3000);
    SortWith(Routine::Shell1, shell1, 3000);
    EXPECT_EQ(quick1.values, shell1.values);
    EXPECT_EQ(quick1.values, quick.values);
}

// --- Nesting ------------------------------------------------------------------------------
//
// The depth of the stack below the sort's caller is sampled in every callback. Nested calls
// one per partition step would reach thousands of frames for these inputs.

struct DepthProbe {
    std::uintptr_t top = 0;
    std::uintptr_t deepest = 0;
    std::vector<int> values;
    std::vector<int> labels; // when not empty, swapped along with the values
    int gas = INT32_MAX;     // adversary: values not yet decided
    int next = 0;            // adversary: value of the next pivot, counting down
    bool adversary = false;

    void Sample() {
        auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
        if (top > here) deepest = std::max(deepest, top - here);
    }
};

// Adversary: an element gets its value when it becomes a pivot (the element at the low
// index of the first compare of a partition step), each one smaller than the pivots before
// it; elements not yet valued are smaller still. So every pivot is the largest of its range
// and lands at the high end, and the values stay consistent for a replay.
SHORT ProbeCompare(LPVOID data, SHORT i, SHORT j) {
    auto* p = static_cast<DepthProbe*>(data);
    p->Sample();
    std::vector<int>& v = p->values;
    if (p->adversary && v[j] == p->gas) v[j] = p->next--;
    if (p->adversary && v[i] == p->gas) return -1;
    return v[i] < v[j] ? -1 : (v[i] == v[j] ? 0 : 1);
}

void ProbeSwap(LPVOID data, SHORT i, SHORT j) {
    auto* p = static_cast<DepthProbe*>(data);
    p->Sample();
    std::swap(p->values[i], p->values[j]);
    if (!p->labels.empty()) std::swap(p->labels[i], p->labels[j]);
}

std::uintptr_t QuickSortDepth(DepthProbe& p, SHORT count) {
    p.top = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    p.deepest = 0;
    QSORT1QZW(&p, count, ProbeCompare, ProbeSwap);
    return p.deepest;
}

const std::uintptr_t kStackBound = 32 * 1024;

TEST_F(Sort, QuickSortOfManyEqualElementsStaysShallow) {
    DepthProbe p;
    p.values.assign(32767, 5);
    EXPECT_LT(QuickSortDepth(p, 32767), kStackBound);
    EXPECT_TRUE(std::all_of(p.values.begin(), p.values.end(), [](int v) { return v == 5; }));
}

TEST_F(Sort, QuickSortWithPivotsAtTheHighEndStaysShallow) {
    const SHORT kCount = 4000;
    // The adversary decides values as the sort asks for them, and the labels record where
    // each element came from; mapped back, the values form a fixed input on which the sort
    // makes the same decisions.
    DepthProbe build;
    build.adversary = true;
    build.values.assign(kCount, build.gas);
    build.next = kCount - 1;
    build.labels.resize(kCount);
    std::iota(build.labels.begin(), build.labels.end(), 0);
    EXPECT_LT(QuickSortDepth(build, kCount), kStackBound);
    std::vector<int> input(kCount);
    for (int k = 0; k < kCount; ++k)
        input[build.labels[k]] = build.values[k] == build.gas ? build.next-- : build.values[k];

    // Adversarial indeed: the first pivot (the middle element) is the largest of all.
    EXPECT_EQ(input[(kCount - 1) / 2], *std::max_element(input.begin(), input.end()));

    DepthProbe replay;
    replay.values = input;
    EXPECT_LT(QuickSortDepth(replay, kCount), kStackBound);
    EXPECT_TRUE(std::is_sorted(replay.values.begin(), replay.values.end()));
}

} // namespace

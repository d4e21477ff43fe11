// sort.cpp - quick sort and Shell sort over caller data through caller callbacks.
//
// The sorts see only indexes; every access to the elements is a compare or swap call of
// the caller, with the caller's data pointer handed on unread. Index arithmetic is done in
// int so that neither the middle index nor the loop bounds wrap at 16 bits; every index
// passed to a callback lies inside the range being sorted.
#include <qzwutil.h>

namespace {

struct SortCallbacks {
    LPVOID data;
    SortCompareProc compare;
    SortSwapProc swap;

    bool Before(int i, int j) const {
        return compare(data, static_cast<SHORT>(i), static_cast<SHORT>(j)) < 0;
    }
    void Swap(int i, int j) const { swap(data, static_cast<SHORT>(i), static_cast<SHORT>(j)); }
};

// Partitions around the middle element moved to the front. Of the two ranges left on either
// side of the pivot, the smaller is sorted by a nested call and the larger by the next turn
// of the loop, so the nesting never exceeds log2 of the range length (15 levels for 32,767
// elements) whatever the pivots do. When the lower range is the smaller one, or as small
// as the upper, the callback sequence is that of sorting lower then upper; only when the
// upper range is strictly smaller are the two sorted in the other order, which leaves the
// same result.
void QuickSortRange(const SortCallbacks& cb, int low, int high) {
    while (low < high) {
        int middle = (low + high) / 2; // truncates toward zero, as the platform's idiv
        cb.Swap(low, middle);
        int last = low;
        for (int i = low + 1; i <= high; ++i) {
            if (cb.Before(i, low)) {
                ++last;
                cb.Swap(last, i);
            }
        }
        cb.Swap(low, last);
        if (last - low <= high - last) {
            QuickSortRange(cb, low, last - 1);
            low = last + 1;
        } else {
            QuickSortRange(cb, last + 1, high);
            high = last - 1;
        }
    }
}

// Gaps count/2, count/4, ... 1; at each gap, passes repeat until one makes no exchange.
void ShellSortRange(const SortCallbacks& cb, int start, int count) {
    for (int gap = count; gap > 1;) {
        gap /= 2;
        bool exchanged;
        do {
            exchanged = false;
            for (int i = start; i < start + count - gap; ++i) {
                if (cb.Before(i + gap, i)) {
                    cb.Swap(i, i + gap);
                    exchanged = true;
                }
            }
        } while (exchanged);
    }
}

} // namespace

extern "C" {

// QSORT1QZW (QZWUTIL.2): quick sort of indexes 0 to count - 1. No result; a count below 2
// calls neither procedure.
void WINAPI QSORT1QZW(LPVOID data, SHORT count, SortCompareProc compare, SortSwapProc swap) {
    QuickSortRange({data, compare, swap}, 0, count - 1);
}

// QSORT2QZW (QZWUTIL.3): quick sort of indexes first to last. No result; a first index not
// below the last calls neither procedure.
void WINAPI QSORT2QZW(LPVOID data, SHORT first, SHORT last, SortCompareProc compare,
                      SortSwapProc swap) {
    QuickSortRange({data, compare, swap}, first, last);
}

// SHELLSORT1QZW (QZWUTIL.8): Shell sort of indexes 0 to count - 1. No result; a count below
// 2 calls neither procedure.
void WINAPI SHELLSORT1QZW(LPVOID data, SHORT count, SortCompareProc compare, SortSwapProc swap) {
    ShellSortRange({data, compare, swap}, 0, count);
}

// SHELLSORT2QZW (QZWUTIL.10): Shell sort of indexes first to last. No result; a first index
// not below the last calls neither procedure.
void WINAPI SHELLSORT2QZW(LPVOID data, SHORT first, SHORT last, SortCompareProc compare,
                          SortSwapProc swap) {
    ShellSortRange({data, compare, swap}, first, last - first + 1);
}

} // extern "C"

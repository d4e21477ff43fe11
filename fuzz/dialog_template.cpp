// Fuzzes the dialog template reader: the input is a template in a global block, given to
// DialogBoxIndirectParam with a dialog procedure that ends the dialog at WM_INITDIALOG. The
// result must be that value or -1, and nothing may stay behind: no window, no lock on the
// block.
#include <win16/testing.h>
#include <win16/win16.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

BOOL CALLBACK EndAtOnce(HWND dialog, UINT message, WPARAM, LPARAM) {
    if (message == WM_INITDIALOG) EndDialog(dialog, 1);
    return FALSE;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0 || size > 4096) return 0;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
    if (block == 0) std::abort();
    std::memcpy(GlobalLock(block), data, size);
    GlobalUnlock(block);
    SHORT result = DialogBoxIndirectParam(0, block, 0, &EndAtOnce, 0);
    if (result != 1 && result != -1) std::abort();
    if (win16::testing::LiveWindowCount() != 0) std::abort();
    if ((GlobalFlags(block) & GMEM_LOCKCOUNT) != 0) std::abort();
    GlobalFree(block);
    return 0;
}

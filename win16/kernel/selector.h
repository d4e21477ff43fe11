// selector.h - win16's selector table, internal to the platform.
#ifndef WIN16_KERNEL_SELECTOR_H
#define WIN16_KERNEL_SELECTOR_H

#include <win16/win16.h>

namespace win16 {

// The native address a 16:16 value stands for and the bytes from there to the selector's
// limit; {nullptr, 0} when it names no selector or lies past the limit. Readers of far
// pointers (wvsprintf's %s) stop at the limit, as a segment would.
struct SegmentSpan {
    BYTE* base;
    DWORD bytes;
};
SegmentSpan ResolveSegPtr(DWORD segptr);

} // namespace win16

#endif

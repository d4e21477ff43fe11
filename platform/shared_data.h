// shared_data.h - the library's one shared data segment. Every application that uses the
// library sees this one copy; it is zeroed when the module is loaded. All shared state of
// the library lives here and nowhere else.
#ifndef QZW_PLATFORM_SHARED_DATA_H
#define QZW_PLATFORM_SHARED_DATA_H

#include <win16/win16.h>

struct SharedData {
    // The positional formatter's rewritten format, which wvsprintf reads.
    char RewrittenFormat[600];
};

extern SharedData g_Shared;

#endif

// string_resources.cpp - USER LoadString.
#include "kernel/module.h"

#include <algorithm>
#include <cstring>

extern "C" {

// USER.176 LoadString: the count of bytes copied, without the NUL. Copies at most n-1 bytes
// and always ends the buffer with a NUL when n > 0; a missing or empty string and an
// unknown instance give 0 and an empty buffer. n <= 0 writes nothing.
SHORT LoadString(HINSTANCE instance, UINT id, LPSTR buffer, SHORT n) {
    if (buffer == nullptr || n <= 0) return 0;
    buffer[0] = '\0';
    const win16::Module* module = win16::FindModule(instance);
    if (module == nullptr) return 0;
    auto found = module->strings.find(id);
    if (found == module->strings.end()) return 0;
    std::size_t count = std::min(found->second.size(), std::size_t(n - 1));
    std::memcpy(buffer, found->second.data(), count);
    buffer[count] = '\0';
    return SHORT(count);
}

} // extern "C"

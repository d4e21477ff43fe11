// profile.h - the profile calls below the DOS name, internal to the platform: on a host
// path already resolved, and the edit of a file's bytes that a write makes.
#ifndef WIN16_KERNEL_PROFILE_H
#define WIN16_KERNEL_PROFILE_H

#include "profile_parser.h"

#include <win16/win16.h>

#include <string>
#include <string_view>

namespace win16::profile {

SHORT GetString(const std::string& host, LPCSTR section, LPCSTR key, LPCSTR defaultValue,
                LPSTR buffer, SHORT size);
UINT GetInt(const std::string& host, LPCSTR section, LPCSTR key, SHORT defaultValue);
// read_only is the world's mark on the file or its directory.
BOOL WriteString(const std::string& host, bool read_only, LPCSTR section, LPCSTR key, LPCSTR value);
// Drops the cached copy of one file.
void Forget(const std::string& host);

// The write's edit of a file's bytes: replace, add, delete a key, or delete a section
// (key null). Every other byte stays as it was. Returns false, leaving *out alone, for
// arguments that cannot be written as one line (see WriteString). Names and the value
// are taken as the caller gave them and trimmed here.
bool EditProfile(std::string_view bytes, const ProfileFile& parsed, LPCSTR section, LPCSTR key,
                 LPCSTR value, std::string* out);

} // namespace win16::profile

#endif

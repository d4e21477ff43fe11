// temp_dir.h - the one way the tests, benchmarks and fuzz targets make a temporary
// directory: a fresh one under the host's temporary directory ($TMPDIR, else /tmp).
#ifndef QZW_TESTS_SUPPORT_TEMP_DIR_H
#define QZW_TESTS_SUPPORT_TEMP_DIR_H

#include <cstdlib>
#include <filesystem>
#include <string>

namespace qzwtest {

// A new directory named after `tag` (tag-XXXXXX); empty when none can be made. The caller
// removes it.
inline std::filesystem::path MakeTempDirectory(const char* tag) {
    std::error_code ignored;
    std::filesystem::path base = std::filesystem::temp_directory_path(ignored);
    if (base.empty()) base = "/tmp";
    std::string pattern = (base / (std::string(tag) + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) return {};
    return pattern;
}

} // namespace qzwtest

#endif

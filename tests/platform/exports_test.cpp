// The module definition file is the one source of the ordinals, and the build makes every
// table of the exports from it (the call table used here among them), checking each
// declaration of the public header at compile time. The header repeats the ordinals beside
// the declarations ("// @N"), as documentation: these tests read those comments and fail
// when they disagree with the table, and check that the module's dynamic symbols are the
// exports and the load entry, no more and no fewer.
#include "support/tool_run.h"
#include "tools/qzw/call_invoke.h"

#include <qzwutil.h>

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Export {
    std::string name;
    int ordinal;
    int line;
};

std::vector<std::string> ReadLines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// A declaration ends at ";"; its ordinal is the "// @N" comment on the line of that ";".
// Upper-case function declarations without an ordinal are reported, so that an export
// cannot be declared and forgotten; the load entry is the one routine without one.
std::vector<Export> ParseHeader(const std::vector<std::string>& lines) {
    static const std::regex name(R"(([A-Za-z_][A-Za-z0-9_]*)\s*\()");
    static const std::regex ordinal(R"(^\s*@([0-9]+)\s*$)");
    std::vector<Export> exports;
    std::string pending;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (line.rfind("#", 0) == 0) continue;
        size_t comment = line.find("//");
        std::string code = line.substr(0, comment);
        pending += code + " ";
        if (code.find(';') == std::string::npos) continue;
        std::string statement = pending;
        pending.clear();
        std::smatch n, o;
        if (statement.find("typedef") != std::string::npos ||
            !std::regex_search(statement, n, name))
            continue;
        std::string text = comment == std::string::npos ? "" : line.substr(comment + 2);
        if (std::regex_match(text, o, ordinal)) {
            exports.push_back({n[1], std::stoi(o[1]), static_cast<int>(i + 1)});
        } else {
            std::string id = n[1];
            bool upper = std::none_of(id.begin(), id.end(), [](char c) { return std::islower(c); });
            EXPECT_FALSE(upper) << "export " << id << " without an ordinal, line " << i + 1;
        }
    }
    return exports;
}

std::string SourcePath(const char* relative) {
    return std::string(QZW_SOURCE_DIR) + "/" + relative;
}

void ExpectUniqueOrdinals(const std::vector<Export>& exports, const char* where) {
    std::map<int, std::string> byOrdinal;
    std::set<std::string> names;
    for (const Export& e : exports) {
        auto [it, fresh] = byOrdinal.emplace(e.ordinal, e.name);
        EXPECT_TRUE(fresh) << where << ": ordinal " << e.ordinal << " used by " << it->second
                           << " and " << e.name << " (line " << e.line << ")";
        EXPECT_TRUE(names.insert(e.name).second)
            << where << ": " << e.name << " listed twice (line " << e.line << ")";
    }
}

class Exports : public ::testing::Test {
protected:
    void SetUp() override {
        auto headerLines = ReadLines(SourcePath("include/qzwutil.h"));
        ASSERT_FALSE(headerLines.empty()) << "cannot read include/qzwutil.h";
        for (std::size_t i = 0; i < qzw::call::kExportCount; ++i)
            def_.push_back({qzw::call::kExports[i].name, qzw::call::kExports[i].ordinal, 0});
        header_ = ParseHeader(headerLines);
    }
    std::vector<Export> def_;
    std::vector<Export> header_;
};

TEST_F(Exports, HeaderDeclaresEveryExportOnce) {
    EXPECT_EQ(header_.size(), 78u);
    ExpectUniqueOrdinals(header_, "qzwutil.h");
}

TEST_F(Exports, HeaderOrdinalsAreThoseOfTheDefinitionFile) {
    ASSERT_FALSE(def_.empty());
    ExpectUniqueOrdinals(def_, "qzwutil.def");
    std::map<std::string, int> declared;
    for (const Export& e : header_)
        declared[e.name] = e.ordinal;
    for (const Export& e : def_) {
        SCOPED_TRACE(e.name);
        auto it = declared.find(e.name);
        ASSERT_NE(it, declared.end()) << "not declared in qzwutil.h";
        EXPECT_EQ(it->second, e.ordinal) << "the header's ordinal is not that of qzwutil.def";
    }
}

// Each export's definition has one banner comment in the platform's form, "NAME (QZWUTIL.N)",
// with the .def's ordinal.
TEST_F(Exports, EveryExportHasOneBannerWithItsOrdinal) {
    static const std::regex banner(R"(^// ([A-Za-z_][A-Za-z0-9_]*) \(QZWUTIL\.([0-9]+)\))");
    std::map<std::string, int> count;
    for (const char* dir : {"platform", "settings", "text", "runtime", "ui", "net"}) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(SourcePath(dir))) {
            if (entry.path().extension() != ".cpp") continue;
            for (const std::string& line : ReadLines(entry.path().string())) {
                std::smatch m;
                if (!std::regex_search(line, m, banner)) continue;
                SCOPED_TRACE(entry.path().string() + ": " + line);
                const qzw::call::Export* e = nullptr;
                for (std::size_t i = 0; i < qzw::call::kExportCount; ++i)
                    if (m[1] == qzw::call::kExports[i].name) e = &qzw::call::kExports[i];
                ASSERT_NE(e, nullptr) << "a banner of no export";
                EXPECT_EQ(std::stoi(m[2]), e->ordinal);
                ++count[e->name];
            }
        }
    }
    for (std::size_t i = 0; i < qzw::call::kExportCount; ++i)
        EXPECT_EQ(count[qzw::call::kExports[i].name], 1) << qzw::call::kExports[i].name;
}

// The names that libqzwutil.so defines for the dynamic linker, as nm lists them. The module
// is only read here: the test program holds the library's objects, and loading the module
// too would make a second QZWUTIL.
std::set<std::string> ModuleSymbols() {
    qzwtest::ToolResult r =
        qzwtest::RunShell(std::string("nm -D --defined-only '") + QZW_MODULE_PATH + "'");
    EXPECT_EQ(r.status, 0) << r.err;
    std::set<std::string> names;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string address, type, name;
        if (fields >> address >> type >> name) names.insert(name);
    }
    return names;
}

TEST_F(Exports, EveryListedExportIsInTheLibrary) {
    const std::set<std::string> symbols = ModuleSymbols();
    for (const Export& e : def_)
        EXPECT_EQ(symbols.count(e.name), 1u)
            << e.name << " @" << e.ordinal << " is listed but not exported";
}

// The module's dynamic symbols are the entry points and nothing else: the exports of the
// .def and the load entry. Internal routines, the shared data and the registration with the
// platform's loader (which the module's load runs by its address) stay inside.
TEST_F(Exports, TheModuleExportsOnlyItsEntryPoints) {
    std::set<std::string> expected = {"LibMain"};
    for (const Export& e : def_)
        expected.insert(e.name);
    const std::set<std::string> symbols = ModuleSymbols();
    ASSERT_FALSE(symbols.empty());
    for (const std::string& name : symbols)
        EXPECT_EQ(expected.count(name), 1u) << name << " is exported but is no entry point";
    EXPECT_EQ(symbols.size(), expected.size());
}

} // namespace

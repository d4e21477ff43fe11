// FindResource, LoadResource, LockResource, FreeResource and SizeofResource over a module
// made in memory: names and ordinals, the use count of a loaded resource, the block in the
// census while loaded and gone after the last free or the module's unloading, string
// blocks, and failures at each allocation and lock.
#include "support/fixture.h"

#include <win16/testing.h>
#include <win16/win16.h>

#include <cstring>
#include <string>

namespace {

// Exercises the resource calls on a module that SetUp builds in memory and TearDown destroys. The
// usual path is FindResource for a handle, SizeofResource for the length, LoadResource for a
// block, LockResource to read it and FreeResource to give it back. FreeResource returns FALSE when
// the last use is freed, and TRUE while uses remain or when the block is not a loaded resource.
// Several tests take the live block count first and compare against it, so a leaked block shows.
class Win16Resources : public qzwtest::PlatformTest {
protected:
    // The platform must be up before a module can be made, and TearDown goes in the opposite
    // order. Strings 100 and 101 fall in one block of sixteen and 31 is the last slot of another;
    // 255 letters is the most a one-byte count can hold. The resources cover names, ordinals, a
    // named type and empty data.
    void SetUp() override {
        PlatformTest::SetUp();
        module_ = win16::testing::CreateStringModule(
            "RESTEST", {{100, "OK"}, {101, "Line"}, {31, std::string(255, 'z')}});
        // Instance handles start at 32; smaller values are error codes.
        ASSERT_GE(module_, 32);
        ASSERT_TRUE(win16::testing::AddModuleResource(module_, RT_BITMAP, "Picture", kPicture));
        ASSERT_TRUE(
            win16::testing::AddModuleResource(module_, RT_BITMAP, MAKEINTRESOURCE(12), "twelve"));
        ASSERT_TRUE(win16::testing::AddModuleResource(module_, "Custom", "#7", "seven"));
        ASSERT_TRUE(win16::testing::AddModuleResource(module_, MAKEINTRESOURCE(300), "Empty", ""));
    }
    void TearDown() override {
        win16::testing::DestroyModule(module_);
        PlatformTest::TearDown();
    }

    // Takes the size from the caller because resource data may hold NULs. The lock is released
    // before returning, so the use count alone decides when the block goes.
    std::string Bytes(HGLOBAL block, DWORD size) {
        const char* p = static_cast<const char*>(LockResource(block));
        if (p == nullptr) return "<no lock>";
        std::string bytes(p, size);
        UnlockResource(block);
        return bytes;
    }

    // 7 bytes, a NUL and 5 more make 13; a copy that stopped at the NUL would be caught.
    static inline const std::string kPicture = std::string("BM-like\0bytes", 13);
    HINSTANCE module_ = 0;
};

TEST_F(Win16Resources, FindsByNameWithoutCaseAndByOrdinalEitherWay) {
    struct Row {
        LPCSTR name;
        LPCSTR type;
        // A plain C string cannot carry the NUL in kPicture, so the picture rows give only its
        // start, and the B there selects the full value below.
        const char* bytes; // nullptr: not found
    } rows[] = {
        {"Picture", RT_BITMAP, "BM-like"},
        {"PICTURE", RT_BITMAP, "BM-like"},
        {"picture", MAKEINTRESOURCE(2), "BM-like"},
        {"picture", "#2", "BM-like"},
        {MAKEINTRESOURCE(12), RT_BITMAP, "twelve"},
        {"#12", RT_BITMAP, "twelve"},
        {MAKEINTRESOURCE(7), "CUSTOM", "seven"},
        {"#7", "custom", "seven"},
        {"Empty", MAKEINTRESOURCE(300), ""},
        {"Picture", RT_ICON, nullptr},             // right name, other type
        {"Picture", "BITMAP", nullptr},            // a type name is not the ordinal
        {"12", RT_BITMAP, nullptr},                // only "#12" is ordinal 12
        {"#012x", RT_BITMAP, nullptr},             // not a number: a name
        {MAKEINTRESOURCE(13), RT_BITMAP, nullptr}, //
        {"", RT_BITMAP, nullptr},                  //
        {nullptr, RT_BITMAP, nullptr},             //
        {"Picture", nullptr, nullptr},             //
    };
    for (const Row& row : rows) {
        // An ordinal is a number in a pointer's place and must not be printed as text; a null name
        // counts as one too.
        SCOPED_TRACE(::testing::Message() << "name " << (IS_INTRESOURCE(row.name) ? "#" : row.name)
                                          << " row " << (&row - rows));
        HRSRC found = FindResource(module_, row.name, row.type);
        if (row.bytes == nullptr) {
            EXPECT_EQ(found, 0);
            continue;
        }
        ASSERT_NE(found, 0);
        // Reached only for rows that expect a resource, so row.bytes is not null. The empty row
        // has a NUL as its first character and stays empty.
        const std::string expected = row.bytes[0] == 'B' ? kPicture : row.bytes;
        DWORD size = SizeofResource(module_, found);
        EXPECT_EQ(size, expected.size());
        HGLOBAL block = LoadResource(module_, found);
        ASSERT_NE(block, 0);
        EXPECT_EQ(Bytes(block, size), expected);
        EXPECT_FALSE(FreeResource(block));
    }
    EXPECT_EQ(FindResource(0, "Picture", RT_BITMAP), 0);
    EXPECT_EQ(FindResource(module_ + 1, "Picture", RT_BITMAP), 0);
}

TEST_F(Win16Resources, RepeatedLoadSharesOneBlockUntilTheLastFree) {
    HRSRC found = FindResource(module_, "Picture", RT_BITMAP);
    ASSERT_NE(found, 0);
    const std::size_t before = win16::testing::LiveBlockCount();
    HGLOBAL first = LoadResource(module_, found);
    ASSERT_NE(first, 0);
    EXPECT_EQ(win16::testing::LiveBlockCount(), before + 1);
    EXPECT_EQ(GlobalSize(first), kPicture.size());
    EXPECT_EQ(Bytes(first, DWORD(kPicture.size())), kPicture);
    // Three loads in all, so the frees below must answer TRUE, TRUE and then FALSE.
    EXPECT_EQ(LoadResource(module_, found), first);
    EXPECT_EQ(LoadResource(module_, found), first);
    EXPECT_EQ(win16::testing::LiveBlockCount(), before + 1);

    // The caller may write into its locked copy; the next load after the last free starts
    // from the module's bytes again.
    std::memset(LockResource(first), '!', 4);
    UnlockResource(first);
    EXPECT_TRUE(FreeResource(first));
    EXPECT_TRUE(FreeResource(first));
    EXPECT_FALSE(FreeResource(first));
    EXPECT_EQ(win16::testing::LiveBlockCount(), before);
    EXPECT_TRUE(FreeResource(first)) << "a freed resource block is no longer known";

    // The handle from FindResource outlives the block: it can be loaded again without a new
    // search.
    HGLOBAL again = LoadResource(module_, found);
    ASSERT_NE(again, 0);
    EXPECT_EQ(Bytes(again, DWORD(kPicture.size())), kPicture);
    EXPECT_FALSE(FreeResource(again));
}

TEST_F(Win16Resources, BadHandlesGiveNothing) {
    HRSRC found = FindResource(module_, "Picture", RT_BITMAP);
    EXPECT_EQ(LoadResource(module_, 0), 0);
    // 999 is a handle that FindResource did not give out.
    EXPECT_EQ(LoadResource(module_, 999), 0);
    EXPECT_EQ(LoadResource(0, found), 0);
    EXPECT_EQ(SizeofResource(module_, 999), 0u);
    EXPECT_EQ(SizeofResource(0, found), 0u);
    EXPECT_EQ(LockResource(0), nullptr);
    EXPECT_TRUE(FreeResource(0));

    // FreeResource must leave a block it does not know alone: the GlobalFree that follows still
    // succeeds, returning 0.
    HGLOBAL plain = GlobalAlloc(GMEM_MOVEABLE, 16);
    EXPECT_TRUE(FreeResource(plain)) << "a block LoadResource did not hand out";
    EXPECT_EQ(GlobalFree(plain), 0);
}

TEST_F(Win16Resources, EmptyResourceLoadsAsAnEmptyBlock) {
    HRSRC found = FindResource(module_, "Empty", MAKEINTRESOURCE(300));
    ASSERT_NE(found, 0);
    EXPECT_EQ(SizeofResource(module_, found), 0u);
    HGLOBAL block = LoadResource(module_, found);
    ASSERT_NE(block, 0);
    EXPECT_NE(LockResource(block), nullptr) << "lockable, though empty";
    UnlockResource(block);
    EXPECT_FALSE(FreeResource(block));
}

TEST_F(Win16Resources, UnloadingTheModuleFreesLoadedBlocks) {
    HINSTANCE other = win16::testing::CreateStringModule("RESTEST2", {});
    ASSERT_GE(other, 32);
    ASSERT_TRUE(win16::testing::AddModuleResource(other, RT_BITMAP, "A", "aaaa"));
    ASSERT_TRUE(win16::testing::AddModuleResource(other, RT_BITMAP, "B", "bbbb"));
    // Taken after the resources are added, so the difference counts loaded blocks only.
    const std::size_t before = win16::testing::LiveBlockCount();
    HGLOBAL a = LoadResource(other, FindResource(other, "A", RT_BITMAP));
    HGLOBAL b = LoadResource(other, FindResource(other, "B", RT_BITMAP));
    ASSERT_NE(a, 0);
    ASSERT_NE(b, 0);
    // B now has two uses and A one; destroying the module must free both blocks regardless.
    EXPECT_EQ(LoadResource(other, FindResource(other, "B", RT_BITMAP)), b);
    EXPECT_EQ(win16::testing::LiveBlockCount(), before + 2);
    win16::testing::DestroyModule(other);
    EXPECT_EQ(win16::testing::LiveBlockCount(), before);
    EXPECT_TRUE(FreeResource(a)) << "its module is gone";
}

TEST_F(Win16Resources, AddModuleResourceRefusesWhatFindResourceCouldNotTellApart) {
    // Names compare without case and "#12" means ordinal 12, so these two repeat entries from
    // SetUp. The others lack a usable name, type or module.
    EXPECT_FALSE(win16::testing::AddModuleResource(module_, RT_BITMAP, "PICTURE", "x"));
    EXPECT_FALSE(win16::testing::AddModuleResource(module_, RT_BITMAP, "#12", "x"));
    EXPECT_FALSE(win16::testing::AddModuleResource(module_, RT_BITMAP, "", "x"));
    EXPECT_FALSE(win16::testing::AddModuleResource(module_, nullptr, "X", "x"));
    EXPECT_FALSE(win16::testing::AddModuleResource(0, RT_BITMAP, "X", "x"));
}

TEST_F(Win16Resources, StringBlocksHoldSixteenCountedStrings) {
    // Strings 96-111 form block 7: 100 "OK" and 101 "Line", the other 14 empty.
    HRSRC block7 = FindResource(module_, MAKEINTRESOURCE(7), RT_STRING);
    ASSERT_NE(block7, 0);
    EXPECT_EQ(FindResource(module_, "#7", RT_STRING), block7) << "found once, kept";
    // Block n starts at id (n - 1) * 16, so block 7 starts at 96. Ids 96 to 99 are four zero
    // counts, then come 2 "OK" and 4 "Line" in 8 bytes, then ten zero counts for 102 to 111: 22
    // bytes in all.
    std::string expected(4, '\0');
    expected += std::string("\2OK\4Line", 8);
    expected += std::string(10, '\0');
    ASSERT_EQ(SizeofResource(module_, block7), expected.size());
    HGLOBAL loaded = LoadResource(module_, block7);
    EXPECT_EQ(Bytes(loaded, DWORD(expected.size())), expected);
    EXPECT_FALSE(FreeResource(loaded));

    HRSRC block2 = FindResource(module_, MAKEINTRESOURCE(2), RT_STRING); // 16-31: 31 only
    ASSERT_NE(block2, 0);
    // Fifteen zero counts for 16 to 30, then one count byte and 255 letters for 31.
    EXPECT_EQ(SizeofResource(module_, block2), 15u + 1u + 255u);
    EXPECT_EQ(FindResource(module_, MAKEINTRESOURCE(1), RT_STRING), 0) << "0-15: none";
    // Block 4097 would start at id 65536, past the last 16-bit id; 4096 is the highest block
    // possible.
    EXPECT_EQ(FindResource(module_, MAKEINTRESOURCE(4097), RT_STRING), 0);
}

TEST_F(Win16Resources, LoadFailsCleanlyAtEachAllocationAndLock) {
    // Looked up before the sweep, so the faults strike only the loading, locking and freeing.
    HRSRC found = FindResource(module_, "Picture", RT_BITMAP);
    ASSERT_NE(found, 0);
    qzwtest::SweepFaults([&](const char* kind, unsigned n) {
        SCOPED_TRACE(::testing::Message() << kind << " fault " << n);
        HGLOBAL block = LoadResource(module_, found);
        if (block == 0) return; // reported; the sweep checks that nothing stayed
        // The fault may strike this lock instead of the load. A null pointer is then accepted, but
        // the block is still loaded and has to be freed below.
        if (void* p = LockResource(block)) {
            EXPECT_EQ(std::memcmp(p, kPicture.data(), kPicture.size()), 0);
            UnlockResource(block);
        }
        EXPECT_FALSE(FreeResource(block));
    });
}

} // namespace

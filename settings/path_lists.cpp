// path_lists.cpp - the directory lists of section "Paths": reading a list (the per-user file
// first, then the global file), adding an entry to a per-user list, removing one, and
// looking for an item among a buffer's tokens.
//
// A list is split with LSTRTOKQZW, so delimiters at the ends and in runs separate nothing.
// Entries are compared whole and without case (lstrcmpi) and stored as the caller gives
// them. Lists being edited are held in 2048-byte global blocks; a list is written back only
// when the whole of it was read and the whole new value fits, so a value that the platform
// had to cut to the block, or one that would outgrow it, leaves the file as it was.
#include <qzwutil.h>

#include "platform/shared_data.h"
#include "settings/settings.h"

namespace {

const char kPathsSection[] = "Paths";
const char kListDelimiters[] = ";";
const char kListDelimiter = ';';

const UINT kListBlockFlags = GMEM_MOVEABLE | GMEM_ZEROINIT;
const SHORT kListBlockSize = 2048;
// The longest list that adding and removing write: a value read back at 2047 characters
// may have been cut by the read (see ReadUserList), so nothing could edit it again.
const SHORT kListMaxLength = kListBlockSize - 2;

// A 2048-byte list block, locked while it is held.
struct ListBlock {
    HGLOBAL handle = 0;
    LPSTR text = nullptr;
};

bool TakeListBlock(ListBlock* block) {
    block->handle = GlobalAlloc(kListBlockFlags, kListBlockSize);
    if (block->handle == 0) return false;
    block->text = static_cast<LPSTR>(GlobalLock(block->handle));
    if (block->text == nullptr) {
        GlobalFree(block->handle);
        block->handle = 0;
        return false;
    }
    return true;
}

void ReleaseListBlock(ListBlock* block) {
    if (block->handle == 0) return;
    if (block->text != nullptr) GlobalUnlock(block->handle);
    GlobalFree(block->handle);
    block->handle = 0;
    block->text = nullptr;
}

// Reads the per-user list of `key` into a block. Returns its length, or 0 when the file has
// no such list, or it is empty, or it may be longer than the block: the platform returns
// size - 1 for a value that it cut, so a list of 2047 characters is not taken as whole.
SHORT ReadUserList(LPCSTR key, LPSTR block, LPCSTR path) {
    SHORT length = GetPrivateProfileString(kPathsSection, key, "", block, kListBlockSize, path);
    if (length <= 0 || length >= kListBlockSize - 1) return 0;
    return length;
}

// Whether `entry` is one of the ";"-separated entries of `list`. The tokeniser overwrites the
// one delimiter after each token with a NUL; it is put back at once, so the list reads the
// same afterwards and needs no copy.
bool ListHoldsEntry(LPSTR list, LPCSTR entry) {
    LPSTR position = list;
    for (LPSTR token; (token = LSTRTOKQZW(&position, kListDelimiters)) != nullptr;) {
        // The position stays on the final NUL after the last token; it moves past the
        // delimiter that was cut.
        bool cut = position != token + lstrlen(token);
        bool equal = lstrcmpi(token, entry) == 0;
        if (cut) position[-1] = kListDelimiter;
        if (equal) return true;
    }
    return false;
}

} // namespace

extern "C" {

// GETALLPATHSQZW (QZWUTIL.71): the length of the list copied into the buffer; 0, with an
// empty buffer, when neither file holds a non-empty value. A null key (which would make the
// platform list the section's key names) reads as no list; a size of 0 or less writes
// nothing and returns 0.
SHORT WINAPI GETALLPATHSQZW(LPCSTR key, LPSTR buffer, SHORT size) {
    if (buffer == nullptr || size <= 0) return 0;
    if (key == nullptr) {
        buffer[0] = '\0';
        return 0;
    }
    char path[kSettingsPathBufferSize];
    if (ResolveUserSettingsPath(path, sizeof path, 0) > 0 &&
        GetPrivateProfileString(kPathsSection, key, "", buffer, size, path) > 0)
        return lstrlen(buffer);
    if (g_Shared.GlobalSettingsPresent == 1 && FindGlobalSettingsFile(path, sizeof path) > 0) {
        if (GetPrivateProfileString(kPathsSection, key, "", buffer, size, path) > 0)
            return lstrlen(buffer);
        return 0;
    }
    buffer[0] = '\0';
    return 0;
}

// GETKEYSTRINGQZW (QZWUTIL.35): GETALLPATHSQZW, 0 when there is no list.
SHORT WINAPI GETKEYSTRINGQZW(LPCSTR key, LPSTR buffer, SHORT size) {
    return GETALLPATHSQZW(key, buffer, size);
}

// ADDPATHTOINIQZW (QZWUTIL.72): the platform's non-zero result when the longer list was
// written; 0 when nothing was written: the entry is already listed (in any case), the
// per-user file lacks the list or holds it empty (the global file is not read), the list
// does not fit its block whole before the addition or would be longer than 2046 characters
// after it (a longer value could not be read back whole), the key or entry is null, the
// per-user file cannot be resolved, there is no memory, or the platform refused the write.
SHORT WINAPI ADDPATHTOINIQZW(LPCSTR key, LPCSTR entry) {
    // A null key would make the write replace the whole section.
    if (key == nullptr || entry == nullptr) return 0;
    char path[kSettingsPathBufferSize];
    if (ResolveUserSettingsPath(path, sizeof path, 1) <= 0) return 0;

    ListBlock list;
    if (!TakeListBlock(&list)) return 0;
    SHORT result = 0;
    SHORT length = ReadUserList(key, list.text, path);
    if (length > 0 && !ListHoldsEntry(list.text, entry) &&
        length + 1 + lstrlen(entry) <= kListMaxLength) {
        list.text[length] = kListDelimiter;
        lstrcpy(list.text + length + 1, entry);
        result = WritePrivateProfileString(kPathsSection, key, list.text, path);
    }
    ReleaseListBlock(&list);
    return result;
}

// REMOVEPATHFROMINIQZW (QZWUTIL.74): the platform's result of the write (non-zero on
// success, 0 when refused) when at least one entry was removed; 0 when nothing was removed,
// the list could not be read whole, the key or entry is null, the per-user file cannot be
// resolved, or there is no memory. Every occurrence goes; the kept entries are written each
// after a ";", so the new value begins with one, and removing the only entry leaves the
// key with an empty value.
SHORT WINAPI REMOVEPATHFROMINIQZW(LPCSTR key, LPCSTR entry) {
    if (key == nullptr || entry == nullptr) return 0;
    char path[kSettingsPathBufferSize];
    if (ResolveUserSettingsPath(path, sizeof path, 1) <= 0) return 0;

    ListBlock oldList, newList;
    if (!TakeListBlock(&oldList) || !TakeListBlock(&newList)) {
        ReleaseListBlock(&oldList);
        ReleaseListBlock(&newList);
        return 0;
    }
    SHORT result = 0;
    if (ReadUserList(key, oldList.text, path) > 0) {
        bool removed = false;
        bool fits = true;
        SHORT length = 0;
        LPSTR position = oldList.text;
        for (LPSTR token; (token = LSTRTOKQZW(&position, kListDelimiters)) != nullptr;) {
            if (lstrcmpi(token, entry) == 0) {
                removed = true;
                continue;
            }
            // Never longer than the old list when something is removed; checked all the same.
            SHORT tokenLength = lstrlen(token);
            if (length + 1 + tokenLength > kListMaxLength) {
                fits = false;
                break;
            }
            newList.text[length] = kListDelimiter;
            lstrcpy(newList.text + length + 1, token);
            length += 1 + tokenLength;
        }
        if (removed && fits)
            result = WritePrivateProfileString(kPathsSection, key, newList.text, path);
    }
    ReleaseListBlock(&oldList);
    ReleaseListBlock(&newList);
    return result;
}

// SEARCHFORITEMINBUFFERQZW (QZWUTIL.73): 1 when the item equals one of the buffer's tokens
// (without case), else 0; 0 for a null buffer or item. The buffer is cut in place at every
// delimiter examined: read as a string afterwards it ends with its first token.
SHORT WINAPI SEARCHFORITEMINBUFFERQZW(LPSTR buffer, LPCSTR item, LPCSTR delimiters) {
    if (buffer == nullptr || item == nullptr) return 0;
    LPSTR position = buffer;
    for (LPSTR token; (token = LSTRTOKQZW(&position, delimiters)) != nullptr;)
        if (lstrcmpi(token, item) == 0) return 1;
    return 0;
}

} // extern "C"

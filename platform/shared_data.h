// shared_data.h - the library's one shared data segment. Every application that uses the
// library sees this one copy; the loader zeroes it when the module is loaded. All shared
// state of the library lives here and nowhere else.
#ifndef QZW_PLATFORM_SHARED_DATA_H
#define QZW_PLATFORM_SHARED_DATA_H

#include <win16/win16.h>

// Per-user settings path cache states.
enum : WORD {
    kUserSettingsUnresolved = 0,
    kUserSettingsResolved = 1,
    kUserSettingsFailed = 2,
};

struct SharedData {
    // --- Settings and search paths -------------------------------------------------------
    HINSTANCE ModuleInstance;   // the library's own instance, from the load entry
    WORD GlobalSettingsPresent; // 1 when the global settings file was found at start-up
    LPSTR LocationTemplate;     // the QZW_INI value, in a shared locked block; null = none
    HGLOBAL LocationTemplateHandle;
    WORD UserSettingsState;       // kUserSettings*
    char UserSettingsPath[80];    // resolved per-user path; also the template's work area
    char ServerPathBuffer[80];    // each candidate path on a server is built here
    char UncResultBuffer[256];    // the converted path that NetworkPathToUnc returns
    HGLOBAL NetClientTableHandle; // the network client table, only while a template with a
    LPVOID NetClientTable;        // macro is being resolved
    HINSTANCE NetClientLibrary;

    // --- Text utilities -----------------------------------------------------------------
    // The positional formatter's rewritten format, which wvsprintf reads.
    char RewrittenFormat[600];

    // --- Window and dialog helpers -------------------------------------------------------
    HGLOBAL Ctl3dTableHandle; // the 3-D controls table, shared and reference-counted; 0 and
    LPVOID Ctl3dTable;        // null = not loaded
    HINSTANCE Ctl3dLibrary;
    // The About box: one caller at a time from its call to its box's WM_INITDIALOG (the
    // flag and the task whose call set it); the rest is shared by every box open at the
    // same time.
    WORD AboutBoxBusy;
    HTASK AboutBoxBusyTask;
    WORD AboutDance;       // DanceAbout as read at the latest initialisation
    WORD AboutHiddenKeys;  // 302 after button 301, 303 after 301 and 302
    WORD CreditsRunning;   // the credits timer runs
    SHORT CreditsOffset;   // pixels scrolled so far
    WORD CreditsStep;      // pixels per tick
    WORD CreditsPeriod;    // milliseconds per tick
    HBITMAP CreditsBitmap; // QZW40, from the start of the credits; 0 = none held
    WORD CreditsWidth;     // of the bitmap, in pixels
    WORD CreditsHeight;
    WORD CreditsLineCount;  // lines of CreditsList
    WORD CreditsLineHeight; // pixels per line
    WORD CreditsTotal;      // lines times their height, plus the bitmap's height
    WORD CreditsTailShown;  // the picture after the last line is coming into view
    WORD CreditsTailHeight; // rows of it drawn in the current frame
    COLORREF CreditsTextColour;
    COLORREF CreditsBackColour;

    // --- Host-name services -------------------------------------------------------------
    HGLOBAL SocketsTableHandle; // the sockets table, while an operation uses it
    LPVOID SocketsTable;
    HINSTANCE SocketsLibrary;
    WORD SocketsTableUsers; // operations in progress through the table; the last releases it
};

extern SharedData g_Shared;

#endif

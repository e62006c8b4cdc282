// The KERNEL string functions. Windows 3.1 takes a NULL pointer as an empty string here rather
// than faulting; lstrcpy and lstrcat then return NULL.
#include <cstring>

#include "kernel/text.h"
#include "windows.h"

using namespace w16;

INT lstrlen(LPCSTR lpszString) {
    return lpszString ? static_cast<INT>(std::strlen(lpszString)) : 0;
}

LPSTR lstrcpy(LPSTR lpszString1, LPCSTR lpszString2) {
    if (!lpszString1 || !lpszString2) return nullptr;
    std::memmove(lpszString1, lpszString2, std::strlen(lpszString2) + 1);
    return lpszString1;
}

LPSTR lstrcat(LPSTR lpszString1, LPCSTR lpszString2) {
    if (!lpszString1 || !lpszString2) return nullptr;
    std::memmove(lpszString1 + std::strlen(lpszString1), lpszString2, std::strlen(lpszString2) + 1);
    return lpszString1;
}

// Byte order: the texts are compared for equality and order of their bytes.
INT lstrcmp(LPCSTR lpszString1, LPCSTR lpszString2) {
    int r = std::strcmp(lpszString1 ? lpszString1 : "", lpszString2 ? lpszString2 : "");
    return static_cast<INT>(r < 0 ? -1 : r > 0 ? 1 : 0);
}

INT lstrcmpi(LPCSTR lpszString1, LPCSTR lpszString2) {
    return static_cast<INT>(compare_nocase(lpszString1 ? lpszString1 : "",
                                           lpszString2 ? lpszString2 : "", CodePage::current()));
}

BOOL IsDBCSLeadByte(BYTE bTestChar) {
    return CodePage::current().is_lead(bTestChar) ? TRUE : FALSE;
}

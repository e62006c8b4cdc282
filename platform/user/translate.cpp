// TranslateMessage: WM_CHAR from key messages. Completed with the keyboard.
#include "w16/window.h"

BOOL TranslateMessage(const MSG*) {
    return FALSE;
}

// TranslateMessage: WM_CHAR from key messages (the keyboard's half is user/input_keyboard.cpp).
#include "user/input.h"
#include "w16/input.h"

BOOL TranslateMessage(const MSG* lpmsg) {
    return w16::translate_key(lpmsg);
}

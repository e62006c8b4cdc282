// The date as DOS gives it to a program: the session's local date, which follows the virtual
// clock and the date the control interface sets.
#include <ctime>

#include <windows.h>

#include "core/session.h"
#include "core/tasks.h"

void _dos_getdate(struct _dosdate_t* date) {
    if (date == nullptr) return;
    std::tm tm{};
    w16::Entry entry;
    if (w16::Session* s = entry ? &entry.session() : nullptr) {
        tm = s->local_time();
    } else {
        std::time_t t = std::time(nullptr);
        localtime_r(&t, &tm);
    }
    date->day = static_cast<BYTE>(tm.tm_mday);
    date->month = static_cast<BYTE>(tm.tm_mon + 1);
    date->year = static_cast<WORD>(tm.tm_year + 1900);
    date->dayofweek = static_cast<BYTE>(tm.tm_wday);
}

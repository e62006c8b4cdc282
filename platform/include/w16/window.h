// USER: window classes, windows, messages, timers, procedure instances, the end of the session.
#pragma once

#include "w16/types.h"

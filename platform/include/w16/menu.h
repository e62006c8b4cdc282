// USER: menus and popup menus.
#pragma once

#include "w16/types.h"

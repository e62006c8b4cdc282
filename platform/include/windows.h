// The Windows 3.1 API as the programs of this system see it, implemented by the w16 platform.
#pragma once

#include "w16/types.h"
#include "w16/constants.h"
#include "w16/kernel.h"
#include "w16/window.h"
#include "w16/monitor.h"
#include "w16/paint.h"
#include "w16/gdi.h"
#include "w16/input.h"
#include "w16/resource.h"
#include "w16/menu.h"
#include "w16/dialog.h"

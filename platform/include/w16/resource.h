// USER: resources of a module (icons, cursors, dialog templates) and their loading.
#pragma once

#include "w16/types.h"

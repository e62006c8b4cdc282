// USER: dialogs, controls and message boxes.
#pragma once

#include "w16/types.h"

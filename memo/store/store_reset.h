// For tests only: puts every table of the memo store back to its start values, so that one
// case does not leak into the next. Menus are forgotten, not destroyed: they belong to the
// session of the case that made them.
#pragma once

void ResetMemoStore(void);

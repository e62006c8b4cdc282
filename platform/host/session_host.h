// The control commands' view of a running session (control_commands.h), over the session core.
#pragma once

#include <memory>

#include "core/session.h"
#include "host/control_commands.h"

namespace w16 {

std::unique_ptr<SessionHost> make_session_host(Session& session);

// Ends the session for `reason`; when a program calls the end off (its window is then in front),
// says on the session's terminal which one, and that SIGTERM ends without asking. False then.
bool end_session(Session& session, Session::EndReason reason);

// One line of `w16 ctl windows` for each window but the desktop, parents before children and
// siblings from the top: handle, parent, class, text (UTF-8), x, y, width, height (screen
// pixels), flags (v visible, e enabled; "-" for neither), module.
std::vector<std::string> list_windows(Session& session);

}  // namespace w16

// The part of the session that the dialog manager, the controls and the window frames keep.
#pragma once

namespace w16 {

class Session;

struct DialogState {
    explicit DialogState(Session& session) : session(session) {}
    Session& session;
};

}  // namespace w16

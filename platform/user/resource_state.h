// The part of the session that this API family keeps.
#pragma once

namespace w16 {

class Session;

struct ResourceState {
    explicit ResourceState(Session& session) : session(session) {}
    Session& session;
};

}  // namespace w16

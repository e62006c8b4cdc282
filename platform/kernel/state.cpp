#include "kernel/state.h"

#include "kernel/profile.h"

namespace w16 {

KernelState::KernelState(Session& session) : session(session) {}

KernelState::~KernelState() {
    flush_pending_profiles(session);
}

}  // namespace w16

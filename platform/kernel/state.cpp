#include "kernel/state.h"

#include "core/session.h"
#include "kernel/drive_hold.h"
#include "kernel/profile.h"

namespace w16 {

KernelState::KernelState(Session& session)
    : session(session),
      code_page(std::make_unique<AnsiCodePage>(session, session.options().code_page)) {
    install_drive_holds(*this);
}

// The session's end: every profile change still pending goes to disk.
KernelState::~KernelState() {
    flush_profiles();
}

}  // namespace w16

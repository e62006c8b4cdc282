// A session bound to the test's thread.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <memory>

#include "core/session.h"
#include "user/module_resources.h"
#include "user/resource_state.h"

class SessionTest : public ::testing::Test {
  protected:
    SessionTest() {
        w16::SessionOptions o;
        o.headless = true;
        o.virtual_clock = true;
        o.log_to_stderr = false;
        session_ = std::make_unique<w16::Session>(o);
        binding_ = std::make_unique<w16::SessionBinding>(*session_);
    }
    w16::Session& session() { return *session_; }

  private:
    std::unique_ptr<w16::Session> session_;
    std::unique_ptr<w16::SessionBinding> binding_;
};

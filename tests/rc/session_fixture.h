// A session bound to the test's thread.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include "test_session.h"
#include "user/module_resources.h"
#include "user/resource_state.h"

class SessionTest : public ::testing::Test {
  protected:
    w16::Session& session() { return test_.session(); }

  private:
    w16::test::TestSession test_;
};

#pragma once
// Two desks on one host database file without the demo data: this desk's
// connection is the thread's (the service components on it, errors not
// reported), the other desk's a connection of its own; the settings store
// and the message service are private to the test.
#include <gtest/gtest.h>

#include <memory>

#include "platform/comlib/comlib.h"
#include "shared/database.h"
#include "shared/globals.h"
#include "support/host_fixture.h"
#include "support/test_support.h"

namespace kv::test {

class TwoDesksTest : public ::testing::Test {
protected:
    void SetUp() override {
        host = std::make_unique<SharedHostFile>(false);
        gcnOracle = host->first;
        CreateServiceComponents();
        comlib::setErrPolicy({});
        other = host->openDesk();
    }
    void TearDown() override { gcnOracle.reset(); }

    TempSettings settings;
    ScriptedUi ui;
    std::unique_ptr<SharedHostFile> host;
    ConnectionPtr other;
};

}  // namespace kv::test

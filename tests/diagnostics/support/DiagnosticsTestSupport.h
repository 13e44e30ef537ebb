// Shared by the diagnostics engine's tests: a set-up test fixture with a fresh test manager and run
// state, and a runner that drives one server test to its end through the completion or failure
// block.
#pragma once

#include "SetupTestSupport.h"
#include "TestSupport.h"
#include "diagnostics/engine/AppSingleton.h"
#include "diagnostics/engine/EASTestManager.h"

#include <gtest/gtest.h>

namespace diagnosticstestsupport {

// How a test ended.
struct Outcome {
    bool ended = false;
    bool viaFailureBlock = false;
    int endings = 0;
    EASTestResultPtr result;
};

class DiagnosticsTest : public setuptestsupport::SetupTest {
protected:
    void SetUp() override {
        setuptestsupport::SetupTest::SetUp();
        AppSingleton::sharedSingleton().resetForTesting();
        manager = EASTestManager::create();
        manager->setUsername(QStringLiteral("alice"));
        manager->setPassword(QStringLiteral("secret"));
        manager->setComputedUserAgent(manager->userAgentString());
    }
    void TearDown() override {
        manager.reset();
        AppSingleton::sharedSingleton().resetForTesting();
        setuptestsupport::SetupTest::TearDown();
    }

    // Runs one test of `input` to its end (or the limit); both blocks count as endings.
    std::shared_ptr<Outcome> runTest(const QString& input, bool useCredentials = true, double seconds = 60) {
        auto outcome = std::make_shared<Outcome>();
        manager->testServer(
            input,
            [outcome](const EASTestResultPtr& result) {
                outcome->ended = true;
                ++outcome->endings;
                outcome->result = result;
            },
            [outcome](const EASTestResultPtr& result) {
                outcome->ended = true;
                outcome->viaFailureBlock = true;
                ++outcome->endings;
                outcome->result = result;
            },
            useCredentials);
        EXPECT_TRUE(testsupport::waitUntil([&] { return outcome->ended; }, seconds)) << input.toStdString();
        return outcome;
    }

    EASTestManagerPtr manager;
};

} // namespace diagnosticstestsupport

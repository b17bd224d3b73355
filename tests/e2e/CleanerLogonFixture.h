#pragma once

// The privacy clean-up's seeded logon (CleanerScenario.h) with a copy of Velmar.exe in a folder of its
// own, for the tests that run the real program on that seed. The copy lies in "<place>\Velmar dir": a
// path with blanks, as installed programs have.

#include "CleanerScenario.h"
#include "driver/Driver.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <string>
#include <utility>

class CleanerLogonTest : public ::testing::Test {
protected:
    // `place`: the test's own folder, removed with everything in it afterwards.
    explicit CleanerLogonTest(std::string place)
        : m_place(std::move(place)), m_velmarFolder(m_place + "\\Velmar dir")
    {}

    void SetUp() override
    {
        cleanertest::removeScenario();
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, "Software\\Vondrel\\Qornex");
        ASSERT_TRUE(cleanertest::seedScenario());
        ASSERT_TRUE(e2e::makeDirs(m_velmarFolder));
        ASSERT_TRUE(e2e::copyFile(e2e::binDir() + "\\runner\\Velmar.exe", m_velmarFolder + "\\Velmar.exe"));
    }

    void TearDown() override
    {
        cleanertest::removeScenario();
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, "Software\\Vondrel\\Qornex");
        e2e::removeTree(m_place);
    }

    // Runs the copy to its end (with no changed files it ends by itself).
    void runVelmar()
    {
        auto velmar = e2e::Process::start(m_velmarFolder + "\\Velmar.exe", {}, "C:\\");
        auto code = velmar.waitExit(std::chrono::seconds(30));
        if (!code)
            velmar.terminate();
        ASSERT_TRUE(code.has_value()) << "Velmar did not end by itself";
        EXPECT_EQ(*code, 0u);
    }

    const std::string m_place;
    const std::string m_velmarFolder;
};

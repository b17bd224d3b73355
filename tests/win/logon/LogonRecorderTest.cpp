// Recording the logon: the log line, its fallback, and the logon name's preset
// and blanking, with the stored name read before any write.

#include "ActivityLogFixture.h"
#include "logon/LogonRecorder.h"
#include "RegistryFixture.h"

#include <gtest/gtest.h>

namespace {

using qxtest::ScratchKey;

// Runs RecordLogon against the registry's logon key and checks two results: the lines in the
// activity log and the UserName value left behind. The user lookup is passed in as a callable, so
// a test can make it fail and force the fallback to the stored name. A separate test compares
// systemUserName with the Windows call itself.
class LogonRecorderTest : public ::testing::Test {
protected:
    ScratchKey m_logon{HKEY_LOCAL_MACHINE, "Network\\Logon"};
    qxtest::FreshActivityLog m_log;
    TRegistryEnhanced m_reg;

    // An empty optional means the value is missing, while "" means it exists but is blank; the
    // tests rely on that difference.
    std::optional<std::string> storedName() const
    {
        auto v = m_logon.value("", "UserName");
        if (!v)
            return std::nullopt;
        std::string text(v->bytes.begin(), v->bytes.end());
        // Cuts at the first NUL, so the bytes "previous\0" give "previous"; without a NUL, find
        // returns npos and the whole text is kept.
        return text.substr(0, text.find('\0'));
    }
};

TEST_F(LogonRecorderTest, FlagsDecideWhatIsLoggedAndWritten)
{
    struct Case {
        const char* name;
        std::uint8_t logUsers, defaultUser, clearUserName;
        std::optional<std::string> systemUser;
        std::vector<std::string> events;
        std::optional<std::string> finalName;
    } cases[] = {
        {"all off", 0, 0, 0, "alice", {}, "previous"},
        {"log the user", 1, 0, 0, "alice", {"alice logged in"}, "previous"},
        {"no user: stored name", 1, 0, 0, std::nullopt, {"(previous) logged in"}, "previous"},
        {"preset", 0, 1, 0, "alice", {}, "preset-name"},
        {"clear", 0, 0, 1, "alice", {}, ""},
        {"preset then clear", 0, 1, 1, "alice", {}, ""},
        // The fallback shows the name as it was at logon, not the preset.
        {"fallback before preset", 1, 1, 0, std::nullopt, {"(previous) logged in"}, "preset-name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qxtest::FreshActivityLog log;
        // Earlier rows overwrite the name: "preset then clear" leaves "", and the next row would
        // then log "()" instead of "(previous)".
        m_logon.setString("", "UserName", "previous");
        TRunnerSettings s;
        s.LogUsers = c.logUsers;
        s.DefaultUser = c.defaultUser;
        s.ClearUserName = c.clearUserName;
        s.UserName = "preset-name";
        RecordLogon(m_reg, s, [&] { return c.systemUser; });
        EXPECT_EQ(log.events(), c.events);
        EXPECT_EQ(storedName(), c.finalName);
    }
}

TEST_F(LogonRecorderTest, MissingKeyGivesEmptyParenthesesAndPresetCreatesIt)
{
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, "Network\\Logon");
    TRunnerSettings s;
    s.LogUsers = 1;
    s.DefaultUser = 1;
    s.UserName = "";
    RecordLogon(m_reg, s, [] { return std::optional<std::string>(); });
    EXPECT_EQ(m_log.events(), std::vector<std::string>{"() logged in"});
    // The preset is written even when empty: a skipped write would give an empty optional here.
    EXPECT_EQ(storedName(), "");
}

TEST_F(LogonRecorderTest, TheSystemsUserNameIsAskedForInTwoCalls)
{
    auto name = systemUserName();
    ASSERT_TRUE(name.has_value());
    EXPECT_FALSE(name->empty());
    char buf[257];
    DWORD n = sizeof buf;
    ASSERT_TRUE(GetUserNameA(buf, &n));
    // GetUserNameA counts the terminator in n, so the comparison string is built from buf up to
    // the NUL; a name that kept the terminator would differ.
    EXPECT_EQ(*name, std::string(buf));
}

} // namespace

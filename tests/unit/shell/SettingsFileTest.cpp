#include <filesystem>

#include <gtest/gtest.h>

#include "TempDir.h"
#include "shell/SecretStore.h"
#include "shell/SettingsFile.h"
#include "util/Encoding.h"
#include "util/Files.h"

namespace {

// Mixes Latin and Cyrillic text and fills both passwords, so a lost field or a wrong encoding
// shows up in a comparison. resumeTasks and journalDays keep their defaults, which the first test
// expects in the file as True and 90.
Settings Sample() {
    Settings s;
    s.serverName = "s3.example.test";
    s.userName = "Вождь";
    s.userPassword = "пароль 123";
    s.proxyUse = true;
    s.proxyAdress = "proxy.local";
    s.proxyPort = "3128";
    s.proxyUser = "прокси";
    s.proxyPassword = "proxy-pw";
    s.bonusRim = true;
    return s;
}

class SettingsFileTest : public ::testing::Test {
protected:
    TempDir dir;
    // Declared after dir because its path is built from dir, and members are initialized in order
    // of declaration. The key file itself appears only when a password is first protected.
    SecretStore secrets{(dir.dir() / "key" / "secret.key").string()};
};

}  // namespace

TEST_F(SettingsFileTest, WritesNineLinesInOrderWithProtectedPasswords) {
    ASSERT_TRUE(WriteSettingsFile(kSettingsFileName, Sample(), secrets));
    const std::string bytes = *ReadWholeFile(kSettingsFileName);
    // Windows-1251 on disk: the Cyrillic user name is one byte per letter.
    EXPECT_NE(bytes.find(Utf8ToCp1251("UserName=\"Вождь\"\r\n")), std::string::npos);
    const std::vector<std::string> lines = SplitLines(Cp1251ToUtf8(bytes));
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[0], "ServerName=\"s3.example.test\"");
    EXPECT_EQ(lines[1], "UserName=\"Вождь\"");
    EXPECT_EQ(lines[2].rfind("UserPassword=\"enc1:", 0), 0u);
    EXPECT_EQ(lines[3], "ProxyUse=\"True\"");
    EXPECT_EQ(lines[4], "ProxyAdress=\"proxy.local\"");
    EXPECT_EQ(lines[5], "ProxyPort=\"3128\"");
    EXPECT_EQ(lines[6], "ProxyUser=\"прокси\"");
    EXPECT_EQ(lines[7].rfind("ProxyPassword=\"enc1:", 0), 0u);
    EXPECT_EQ(lines[8], "BonusRim=\"True\"");
    EXPECT_EQ(lines[7].back(), '"');
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
    // No password in the clear, in either encoding.
    for (const std::string& secret : {std::string("пароль 123"), std::string("proxy-pw")}) {
        EXPECT_EQ(bytes.find(secret), std::string::npos);
        EXPECT_EQ(bytes.find(Utf8ToCp1251(secret)), std::string::npos);
    }
}

TEST_F(SettingsFileTest, ReadsBackWhatItWrote) {
    Settings cleared;
    cleared.proxyUse = false;
    cleared.bonusRim = false;
    for (const Settings& original : {Sample(), cleared}) {
        ASSERT_TRUE(WriteSettingsFile(kSettingsFileName, original, secrets));
        Settings read;
        read.serverName = read.userPassword = "changed";
        read.proxyUse = !original.proxyUse;
        ASSERT_TRUE(ReadSettingsFile(kSettingsFileName, read, secrets));
        EXPECT_EQ(read, original);
    }
}

TEST_F(SettingsFileTest, AppliesOnlyExactKeysAndTheTextBetweenTheFirstQuotes) {
    struct Case {
        const char* name;
        std::string text;
        std::string serverName;
    };
    const Case cases[] = {
        {"exact key", "ServerName=\"host.test\"", "host.test"},
        {"key in lower case", "servername=\"host.test\"", "ServerName"},
        {"blank before equals", "ServerName =\"host.test\"", "ServerName"},
        {"no equals sign", "ServerName\"host.test\"", "ServerName"},
        {"no quotes", "ServerName=host.test", ""},
        {"one quote", "ServerName=\"host.test", ""},
        {"quote inside cuts", "ServerName=\"a\"b\"", "a"},
        {"last line wins", "ServerName=\"one\"\r\nServerName=\"two\"", "two"},
        {"equals in the value", "ServerName=\"a=b\"", "a=b"},
        {"unknown keys ignored", "Server=\"x\"\nServerName=\"y\"\nBonus=\"True\"", "y"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Settings s;
        ApplySettingsText(c.text, s, secrets);
        EXPECT_EQ(s.serverName, c.serverName);
        EXPECT_FALSE(s.bonusRim);
    }
}

// A flag is the word true or false, or a decimal number with an optional sign and at most one
// point or comma; a number other than zero means true. So "-2,5" is true and "0," is false, while
// "1.5.2", "1e3" and " 1" give no value, which lets the caller leave the setting alone.
TEST(ParseFlag, TakesWordsInAnyCaseAndNumbers) {
    struct Case {
        const char* text;
        std::optional<bool> flag;
    };
    const Case cases[] = {
        {"True", true},
        {"TRUE", true},
        {"false", false},
        {"fAlSe", false},
        {"1", true},
        {"-3", true},
        {"0", false},
        {"000", false},
        {"+0", false},
        {"", std::nullopt},
        {"yes", std::nullopt},
        {"0.5", true},
        {"-2,5", true},
        {"0.00", false},
        {".5", true},
        {"0,", false},
        {"1.5.2", std::nullopt},
        {".", std::nullopt},
        {"1e3", std::nullopt},
        {" 1", std::nullopt},
        {"-", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseFlag(c.text), c.flag);
    }
}

// "maybe" is no flag, so BonusRim keeps what it had. It is tried once from false and once from
// true, because a single start could not tell a kept value from a forced one.
TEST_F(SettingsFileTest, FlagsTickClearOrStayAsTheyWere) {
    Settings s;
    ApplySettingsText("ProxyUse=\"1\"\r\nBonusRim=\"maybe\"", s, secrets);
    EXPECT_TRUE(s.proxyUse);
    EXPECT_FALSE(s.bonusRim);
    s.bonusRim = true;
    ApplySettingsText("ProxyUse=\"false\"\r\nBonusRim=\"maybe\"", s, secrets);
    EXPECT_FALSE(s.proxyUse);
    EXPECT_TRUE(s.bonusRim);
}

// A password without the "enc1:" tag is taken as the password itself, so one typed into the file
// by hand works and is encrypted at the next save. An empty password stays "" in the file and is
// not encrypted.
TEST_F(SettingsFileTest, ProtectsAPlainPasswordAtTheNextSave) {
    ASSERT_TRUE(
        WriteFileAtomically(kSettingsFileName, "UserPassword=\"plain-pw\"\r\nProxyPassword=\"\"\r\n"));
    Settings s;
    ASSERT_TRUE(ReadSettingsFile(kSettingsFileName, s, secrets));
    EXPECT_EQ(s.userPassword, "plain-pw");
    EXPECT_EQ(s.proxyPassword, "");

    ASSERT_TRUE(WriteSettingsFile(kSettingsFileName, s, secrets));
    const std::string bytes = *ReadWholeFile(kSettingsFileName);
    EXPECT_EQ(bytes.find("plain-pw"), std::string::npos);
    EXPECT_NE(bytes.find("ProxyPassword=\"\"\r\n"), std::string::npos);
    Settings again;
    ASSERT_TRUE(ReadSettingsFile(kSettingsFileName, again, secrets));
    EXPECT_EQ(again.userPassword, "plain-pw");
}

TEST_F(SettingsFileTest, WritesNothingWhenAPasswordCannotBeProtected) {
    ASSERT_TRUE(WriteFileAtomically(kSettingsFileName, "ServerName=\"old\"\r\n"));
    ASSERT_TRUE(WriteFileAtomically("blocker", "a file where the key folder should be"));
    SecretStore noKey((dir.dir() / "blocker" / "secret.key").string());
    EXPECT_FALSE(FormatSettingsText(Sample(), noKey));
    EXPECT_FALSE(WriteSettingsFile(kSettingsFileName, Sample(), noKey));
    EXPECT_EQ(*ReadWholeFile(kSettingsFileName), "ServerName=\"old\"\r\n");
}

TEST_F(SettingsFileTest, ReportsAFileThatCannotBeRead) {
    Settings s;
    EXPECT_FALSE(ReadSettingsFile(kSettingsFileName, s, secrets));
    // A folder under the file's name blocks saving too, whereas a missing file stops only the
    // reading.
    std::filesystem::create_directory(kSettingsFileName);
    EXPECT_FALSE(ReadSettingsFile(kSettingsFileName, s, secrets));
    // Neither failed read may leave a partly filled result.
    EXPECT_EQ(s, Settings());
    EXPECT_FALSE(WriteSettingsFile(kSettingsFileName, Sample(), secrets));
}

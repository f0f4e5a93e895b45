#include <filesystem>
#include <functional>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "FileTestSupport.h"
#include "TempDir.h"
#include "features/SecretStore.h"
#include "features/SettingsFile.h"
#include "util/Encoding.h"
#include "util/Files.h"

using velmo::util::Cp1251ToUtf8;
using velmo::util::FileState;
using velmo::util::ReadWholeFile;
using velmo::util::SplitLines;
using velmo::util::Utf8ToCp1251;
using velmo::util::WriteFileAtomically;
using namespace velmo::features;

namespace {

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
    SecretStore secrets{(dir.dir() / "key" / "secret.key").string()};
};

}  // namespace

TEST_F(SettingsFileTest, WritesElevenLinesInOrderWithProtectedPasswords) {
    ASSERT_TRUE(WriteSettingsFile(kSettingsFileName, Sample(), secrets));
    const std::string bytes = *ReadWholeFile(kSettingsFileName);
    // Windows-1251 on disk: the Cyrillic user name is one byte per letter.
    EXPECT_NE(bytes.find(Utf8ToCp1251("UserName=\"Вождь\"\r\n")), std::string::npos);
    const std::vector<std::string> lines = SplitLines(Cp1251ToUtf8(bytes));
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_EQ(lines[0], "ServerName=\"s3.example.test\"");
    EXPECT_EQ(lines[1], "UserName=\"Вождь\"");
    EXPECT_EQ(lines[2].rfind("UserPassword=\"enc1:", 0), 0u);
    EXPECT_EQ(lines[3], "ProxyUse=\"True\"");
    EXPECT_EQ(lines[4], "ProxyAdress=\"proxy.local\"");
    EXPECT_EQ(lines[5], "ProxyPort=\"3128\"");
    EXPECT_EQ(lines[6], "ProxyUser=\"прокси\"");
    EXPECT_EQ(lines[7].rfind("ProxyPassword=\"enc1:", 0), 0u);
    EXPECT_EQ(lines[8], "BonusRim=\"True\"");
    EXPECT_EQ(lines[9], "ResumeTasks=\"True\"");
    EXPECT_EQ(lines[10], "JournalDays=\"90\"");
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
    cleared.resumeTasks = false;
    cleared.journalDays = 7;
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
        {"key in lower case", "servername=\"host.test\"", ""},
        {"blank before equals", "ServerName =\"host.test\"", ""},
        {"no equals sign", "ServerName\"host.test\"", ""},
        {"the old first-start text", "ServerName=\"ServerName\"", ""},
        {"another key's name", "ServerName=\"UserName\"", "UserName"},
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

TEST_F(SettingsFileTest, JournalDaysAreAWholeNumberOfDaysOrStayAsTheyWere) {
    struct Case {
        const char* value;
        int days;     // afterwards, from 90
        bool logged;  // a line says the value was not taken
    };
    // clang-format off
    const Case kCases[] = {
        {"30",    30,   false},
        {"1",     1,    false},
        {"3650",  3650, false},
        {"0",     90,   true},
        {"3651",  90,   true},
        {"-5",    90,   true},
        {"30 дн", 90,   true},
        {"",      90,   true},
    };
    // clang-format on
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.value);
        Settings s;
        const auto lines = ApplySettingsText(std::string("JournalDays=\"") + c.value + "\"", s, secrets);
        EXPECT_EQ(s.journalDays, c.days);
        EXPECT_EQ(!lines.empty(), c.logged);
    }
}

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
    EXPECT_EQ(FormatSettingsText(Sample(), noKey).text, "");
    EXPECT_NE(FormatSettingsText(Sample(), noKey).problem, "");
    EXPECT_FALSE(WriteSettingsFile(kSettingsFileName, Sample(), noKey));
    EXPECT_EQ(*ReadWholeFile(kSettingsFileName), "ServerName=\"old\"\r\n");
}

TEST_F(SettingsFileTest, ReportsAFileThatCannotBeRead) {
    Settings s;
    EXPECT_FALSE(ReadSettingsFile(kSettingsFileName, s, secrets));
    std::filesystem::create_directory(kSettingsFileName);
    EXPECT_FALSE(ReadSettingsFile(kSettingsFileName, s, secrets));
    EXPECT_EQ(s, Settings());
    EXPECT_FALSE(WriteSettingsFile(kSettingsFileName, Sample(), secrets));
}

namespace {

namespace fs = std::filesystem;

std::string LineOf(const std::string& bytes, std::string_view key) {
    for (const std::string& line : SplitLines(bytes)) {
        if (line.rfind(std::string(key) + "=", 0) == 0) {
            return line;
        }
    }
    return {};
}

}  // namespace

// A settings file that exists but is not read is reported and left alone by every later save.
TEST_F(SettingsFileTest, AFileThatIsNotReadIsReportedAndLeftAlone) {
    struct Case {
        const char* name;
        std::function<void()> make;
        FileState state;
        const char* reason;
    };
    const Case cases[] = {
        {"folder", [] { fs::create_directory(kSettingsFileName); }, FileState::NotRegular,
         "это не обычный файл"},
        {"FIFO", [] { ASSERT_EQ(::mkfifo(kSettingsFileName, 0644), 0); }, FileState::NotRegular,
         "это не обычный файл"},
        {"oversized",
         [] { ASSERT_TRUE(WriteFileAtomically(kSettingsFileName, std::string(kSettingsFileCap + 1, 'x'))); },
         FileState::TooLarge, "файл больше 4 МБ"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(kSettingsFileName);
        c.make();
        const std::string before = fs::is_regular_file(kSettingsFileName) ? Bytes(kSettingsFileName) : "";
        Settings s;
        const FileReport read = ReadSettingsFile(kSettingsFileName, s, secrets);
        EXPECT_EQ(read.state, c.state);
        ASSERT_EQ(read.logLines.size(), 1u);
        EXPECT_EQ(read.logLines[0].rfind("Невозможно прочитать файл настроек: ", 0), 0u);
        EXPECT_NE(read.logLines[0].find(c.reason), std::string::npos) << read.logLines[0];
        EXPECT_EQ(s, Settings());

        const FileReport write = WriteSettingsFile(kSettingsFileName, Sample(), secrets);
        EXPECT_EQ(write.state, c.state);
        ASSERT_EQ(write.logLines.size(), 1u);
        EXPECT_NE(write.logLines[0].find(c.reason), std::string::npos) << write.logLines[0];
        EXPECT_EQ(fs::is_regular_file(kSettingsFileName) ? Bytes(kSettingsFileName) : "", before);
    }
    EXPECT_EQ(ReadSettingsFile("missing.ini", *std::make_unique<Settings>(), secrets).logLines,
              std::vector<std::string>{"Невозможно прочитать файл настроек"});
}

TEST_F(SettingsFileTest, AFileWithoutReadPermissionIsLeftAlone) {
    if (RunningAsRoot()) {
        GTEST_SKIP() << "root reads a file of mode 000; folders, FIFOs and oversized files cover the rule";
    }
    ASSERT_TRUE(WriteFileAtomically(kSettingsFileName, "ServerName=\"mine\"\r\n"));
    fs::permissions(kSettingsFileName, fs::perms::owner_write, fs::perm_options::replace);
    Settings s;
    EXPECT_EQ(ReadSettingsFile(kSettingsFileName, s, secrets).state, FileState::Unreadable);
    EXPECT_EQ(WriteSettingsFile(kSettingsFileName, Sample(), secrets).state, FileState::Unreadable);
    fs::permissions(kSettingsFileName, fs::perms::owner_read, fs::perm_options::add);
    EXPECT_EQ(Bytes(kSettingsFileName), "ServerName=\"mine\"\r\n");
}

// The owner-write bit off is the user's "read-only", for root too.
TEST_F(SettingsFileTest, AWriteProtectedFileIsNotReplacedAndKeepsItsMode) {
    const std::string before = "ServerName=\"read-only\"\r\n";
    ASSERT_TRUE(WriteFileAtomically(kSettingsFileName, before));
    fs::permissions(kSettingsFileName, fs::perms::owner_read | fs::perms::group_read,
                    fs::perm_options::replace);
    const FileReport report = WriteSettingsFile(kSettingsFileName, Sample(), secrets);
    EXPECT_EQ(report.state, FileState::WriteProtected);
    EXPECT_EQ(report.logLines,
              std::vector<std::string>{"Невозможно сохранить настройки, ошибка перезаписи файла"});
    EXPECT_EQ(Bytes(kSettingsFileName), before);
    EXPECT_EQ(fs::status(kSettingsFileName).permissions(), fs::perms::owner_read | fs::perms::group_read);
}

TEST_F(SettingsFileTest, ASymlinkedFileStaysALinkAndANewFileIsOwnerOnly) {
    ASSERT_TRUE(WriteSettingsFile("fresh.ini", Sample(), secrets));
    EXPECT_EQ(fs::status("fresh.ini").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);

    fs::create_directory("shared");
    ASSERT_TRUE(WriteFileAtomically("shared/velmo_bot.ini", "ServerName=\"old\"\r\n"));
    fs::permissions("shared/velmo_bot.ini",
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read,
                    fs::perm_options::replace);
    fs::create_symlink("shared/velmo_bot.ini", kSettingsFileName);
    ASSERT_TRUE(WriteSettingsFile(kSettingsFileName, Sample(), secrets));
    EXPECT_TRUE(fs::is_symlink(kSettingsFileName));
    Settings read;
    ASSERT_TRUE(ReadSettingsFile("shared/velmo_bot.ini", read, secrets));
    EXPECT_EQ(read, Sample());
    EXPECT_EQ(fs::status("shared/velmo_bot.ini").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

// A stored form from another key is never the password: the field stays empty, the stored text is
// written back as it was, and a password typed later replaces it.
TEST_F(SettingsFileTest, AStoredPasswordThatDoesNotDecryptIsKeptAndNeverTakenAsThePassword) {
    SecretStore theirs((dir.dir() / "theirs.key").string());
    const std::string foreign = *theirs.Protect("their password");
    const std::string before =
        "ServerName=\"s1\"\r\nUserPassword=\"" + foreign + "\"\r\nProxyPassword=\"plain\"\r\n";
    ASSERT_TRUE(WriteFileAtomically(kSettingsFileName, before));
    Settings s;
    const FileReport read = ReadSettingsFile(kSettingsFileName, s, secrets);
    ASSERT_TRUE(read);
    EXPECT_EQ(s.userPassword, "");
    EXPECT_EQ(s.userPasswordKept, foreign);
    EXPECT_EQ(s.proxyPassword, "plain");
    ASSERT_EQ(read.logLines.size(), 2u);  // the key is not there yet, and the password does not decrypt
    EXPECT_NE(read.logLines[0].find("Ключ паролей"), std::string::npos);
    EXPECT_NE(read.logLines[1].find("пароль учётной записи не удаётся расшифровать"), std::string::npos);
    EXPECT_NE(read.logLines[1].find("введите пароль заново"), std::string::npos);
    for (const std::string& line : read.logLines) {
        EXPECT_EQ(line.find(foreign), std::string::npos);
    }

    ASSERT_TRUE(WriteSettingsFile(kSettingsFileName, s, secrets));
    const std::string saved = Bytes(kSettingsFileName);
    EXPECT_EQ(LineOf(saved, "UserPassword"), "UserPassword=\"" + foreign + "\"");
    EXPECT_EQ(theirs.Reveal(foreign), "their password");  // still theirs to read

    s.userPassword = "typed anew";
    ASSERT_TRUE(WriteSettingsFile(kSettingsFileName, s, secrets));
    Settings again;
    ASSERT_TRUE(ReadSettingsFile(kSettingsFileName, again, secrets));
    EXPECT_EQ(again.userPassword, "typed anew");
    EXPECT_EQ(again.userPasswordKept, "");
}

// A key that cannot be used is named in its own line at reading and at saving (never as the
// overwrite failure), is never replaced by a new key, and leaves the settings file as it was.
TEST_F(SettingsFileTest, AnUnusableKeyGetsItsOwnLineAndChangesNothing) {
    const std::string keyPath = (dir.dir() / "key" / "secret.key").string();
    std::string stored;
    {
        SecretStore original(keyPath);
        stored = *original.Protect("pw");
    }
    const std::string goodKey = Bytes(keyPath);
    struct Case {
        const char* name;
        std::function<void()> make;
        const char* reason;
    };
    const Case cases[] = {
        {"folder", [&] { fs::create_directory(keyPath); }, "это не обычный файл"},
        {"FIFO", [&] { ASSERT_EQ(::mkfifo(keyPath.c_str(), 0600), 0); }, "это не обычный файл"},
        {"wrong size", [&] { ASSERT_TRUE(WriteFileAtomically(keyPath, goodKey + "x")); },
         "размер не 32 байта"},
        {"symlink",
         [&] {
             ASSERT_TRUE(WriteFileAtomically(keyPath + ".real", goodKey));
             fs::create_symlink(keyPath + ".real", keyPath);
         },
         "символическая ссылка"},
    };
    const std::string before = "ServerName=\"s1\"\r\nUserPassword=\"" + stored + "\"\r\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(keyPath);
        fs::remove(keyPath + ".real");
        c.make();
        const auto keyType = fs::symlink_status(keyPath).type();
        const std::string keyBytes = keyType == fs::file_type::regular ? Bytes(keyPath) : "";
        ASSERT_TRUE(WriteFileAtomically(kSettingsFileName, before));
        SecretStore store(keyPath);
        Settings s;
        const FileReport read = ReadSettingsFile(kSettingsFileName, s, store);
        ASSERT_TRUE(read);
        EXPECT_EQ(s.userPassword, "");
        ASSERT_EQ(read.logLines.size(), 2u);
        EXPECT_NE(read.logLines[0].find(c.reason), std::string::npos) << read.logLines[0];
        EXPECT_NE(read.logLines[0].find(keyPath), std::string::npos);

        s.proxyPassword = "needs the key";
        const FileReport write = WriteSettingsFile(kSettingsFileName, s, store);
        EXPECT_FALSE(write);
        ASSERT_EQ(write.logLines.size(), 1u);
        EXPECT_NE(write.logLines[0].find(c.reason), std::string::npos) << write.logLines[0];
        EXPECT_EQ(write.logLines[0].find("ошибка перезаписи"), std::string::npos);
        EXPECT_EQ(Bytes(kSettingsFileName), before);
        EXPECT_EQ(fs::symlink_status(keyPath).type(), keyType);
        EXPECT_EQ(keyType == fs::file_type::regular ? Bytes(keyPath) : "", keyBytes);
    }
}

TEST_F(SettingsFileTest, AKeyOthersCanReadIsTightenedWithALine) {
    const std::string keyPath = (dir.dir() / "open.key").string();
    std::string stored;
    {
        SecretStore first(keyPath);
        stored = *first.Protect("pw");
    }
    fs::permissions(keyPath, fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read,
                    fs::perm_options::replace);
    ASSERT_TRUE(WriteFileAtomically(kSettingsFileName, "UserPassword=\"" + stored + "\"\r\n"));
    SecretStore store(keyPath);
    Settings s;
    const FileReport read = ReadSettingsFile(kSettingsFileName, s, store);
    EXPECT_EQ(s.userPassword, "pw");
    ASSERT_EQ(read.logLines.size(), 1u);
    EXPECT_NE(read.logLines[0].find("права сужены до 0600"), std::string::npos);
    EXPECT_EQ(fs::status(keyPath).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

// What the file cannot give back as it was is refused with a line, never written changed.
TEST_F(SettingsFileTest, RefusesAValueTheFileCannotHold) {
    const std::string before = "ServerName=\"kept\"\r\n";
    struct Case {
        const char* name;
        std::string Settings::*field;
        std::string value;
        const char* says;
    };
    const Case cases[] = {
        {"a character Windows-1251 lacks", &Settings::userName, "Вождь★", "«Имя» есть знаки, которых нет"},
        {"a double quote", &Settings::proxyUser, "a\"b", "«Имя пользователя» есть двойная кавычка"},
        {"a line break", &Settings::serverName, "a\nb", "«Сервер» есть перевод строки"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(WriteFileAtomically(kSettingsFileName, before));
        Settings s = Sample();
        s.*c.field = c.value;
        const FileReport write = WriteSettingsFile(kSettingsFileName, s, secrets);
        EXPECT_FALSE(write);
        ASSERT_EQ(write.logLines.size(), 1u);
        EXPECT_NE(write.logLines[0].find(c.says), std::string::npos) << write.logLines[0];
        EXPECT_EQ(Bytes(kSettingsFileName), before);
    }
}

// Nothing is cut: a password far longer than a line edit's default 32767 characters comes back
// whole, and a file beyond the cap is refused rather than written unreadable.
TEST_F(SettingsFileTest, LongValuesComeBackWholeAndAFileBeyondTheCapIsRefused) {
    Settings s = Sample();
    s.userPassword = std::string(100000, 'p');
    s.serverName = std::string(40000, 's');
    ASSERT_TRUE(WriteSettingsFile(kSettingsFileName, s, secrets));
    Settings read;
    ASSERT_TRUE(ReadSettingsFile(kSettingsFileName, read, secrets));
    EXPECT_EQ(read, s);

    const std::string before = Bytes(kSettingsFileName);
    s.proxyUser = std::string(kSettingsFileCap, 'u');
    const FileReport write = WriteSettingsFile(kSettingsFileName, s, secrets);
    EXPECT_FALSE(write);
    ASSERT_EQ(write.logLines.size(), 1u);
    EXPECT_NE(write.logLines[0].find("больше 4 МБ"), std::string::npos);
    EXPECT_EQ(Bytes(kSettingsFileName), before);
}

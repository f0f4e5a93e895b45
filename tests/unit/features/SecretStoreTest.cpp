#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "FileTestSupport.h"
#include "TempDir.h"
#include "features/SecretStore.h"

using velmo::features::SecretStore;

TEST(SecretStore, CreatesAnOwnerOnlyKeyOnFirstUse) {
    TempDir dir;
    const auto keyPath = dir.dir() / "config" / "velmo_bot" / "secret.key";
    SecretStore store(keyPath.string());
    EXPECT_FALSE(std::filesystem::exists(keyPath));  // reading alone makes no key
    EXPECT_FALSE(store.Reveal("enc1:AAAA"));
    EXPECT_FALSE(std::filesystem::exists(keyPath));

    const auto stored = store.Protect("пароль-1");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->rfind("enc1:", 0), 0u);
    EXPECT_EQ(stored->find("пароль"), std::string::npos);
    EXPECT_EQ(std::filesystem::file_size(keyPath), 32u);
    EXPECT_EQ(FileMode(keyPath), 0600u);
    EXPECT_EQ(FileMode(keyPath.parent_path()), 0700u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(keyPath.parent_path()), {}), 1);
}

TEST(SecretStore, RevealsWhatAnotherRunProtectedWithTheSameKey) {
    TempDir dir;
    const std::string keyPath = (dir.dir() / "secret.key").string();
    std::string stored;
    {
        SecretStore first(keyPath);
        stored = *first.Protect("s3cret");
        EXPECT_NE(*first.Protect("s3cret"), stored);  // a fresh nonce every time
    }
    SecretStore second(keyPath);
    EXPECT_EQ(second.Reveal(stored), "s3cret");
}

TEST(SecretStore, RevealsNothingFromWhatDoesNotDecrypt) {
    TempDir dir;
    SecretStore mine((dir.dir() / "mine.key").string());
    SecretStore theirs((dir.dir() / "theirs.key").string());
    const std::string theirStored = *theirs.Protect("their password");
    std::string tampered = *mine.Protect("abcdefgh");
    tampered[tampered.size() - 3] = tampered[tampered.size() - 3] == 'A' ? 'B' : 'A';

    struct Case {
        const char* name;
        std::string stored;
    };
    const Case cases[] = {
        {"plain text", "hunter2"},  // no stored form: the settings file takes it as the password
        {"tag without base64", "enc1:not base64!"},
        {"tag alone", "enc1:"},
        {"too short for a box", "enc1:AAAA"},
        {"another user's key", theirStored},
        {"changed text", tampered},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(mine.Reveal(c.stored));
        EXPECT_EQ(SecretStore::IsStoredForm(c.stored), c.stored != "hunter2");
    }
}

TEST(SecretStore, RefusesToProtectWithoutAUsableKey) {
    TempDir dir;
    std::ofstream("not-a-folder") << "x";
    SecretStore noFolder((dir.dir() / "not-a-folder" / "secret.key").string());
    EXPECT_FALSE(noFolder.Protect("pw"));

    std::ofstream("short.key") << "too short";
    SecretStore brokenKey((dir.dir() / "short.key").string());
    EXPECT_FALSE(brokenKey.Protect("pw"));
    // Nothing to hide needs no key.
    EXPECT_EQ(brokenKey.Protect(""), "");
}

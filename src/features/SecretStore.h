#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmo::features {

// Keeps the passwords of the settings file unreadable at rest. A stored password is
// "enc1:" + base64(nonce || secretbox(password)), encrypted and authenticated with libsodium's
// crypto_secretbox (XSalsa20-Poly1305) under a random key that belongs to the user: a 32-byte file,
// owner-only (0600, its folder 0700 when we create it), made on the first save that needs it.
// Without that key file nobody, the program included, can read the stored passwords back.
//
// The key is read only from a regular file of exactly 32 bytes reached without a symbolic link (a
// link could hand the program a key that someone else chose); anything else at that path is
// reported and left alone: no new key is made over it. A key that others may read is tightened to
// owner-only, and that is reported too.
class SecretStore {
public:
    static constexpr std::string_view kTag = "enc1:";

    enum class KeyState { Unknown, Ok, Missing, NotCreated, Symlink, NotRegular, Unreadable, WrongSize };

    explicit SecretStore(std::string keyPath);
    ~SecretStore();
    SecretStore(const SecretStore&) = delete;
    SecretStore& operator=(const SecretStore&) = delete;

    // The stored form of a password, with a fresh nonce each time; creates the key file when it
    // does not exist yet. An empty password stays empty: there is nothing to hide. Nothing when the
    // key can be neither read nor created; the caller must then not write the password at all.
    std::optional<std::string> Protect(std::string_view plain);

    // The password a stored form holds; nothing when the text is no stored form, or when it does
    // not decrypt under this user's key (another user's file, a lost key, a changed text).
    std::optional<std::string> Reveal(std::string_view stored);

    // Whether a text is in the stored form (it may still not decrypt).
    static bool IsStoredForm(std::string_view text) { return text.substr(0, kTag.size()) == kTag; }

    // How the key file stood at the last attempt to load it (Unknown before the first).
    KeyState keyState() const { return state; }
    // Why the key cannot be used, as a log line; empty while it can, or before it was needed.
    std::string KeyProblemLine() const;
    // Lines about the key that the user should read once (a key tightened to owner-only); taken
    // by the caller, which logs them.
    std::vector<std::string> TakeNotes();

    const std::string& keyPath() const { return path; }

private:
    bool LoadKey();
    bool CreateKey();

    std::string path;
    std::array<unsigned char, 32> key{};
    bool keyLoaded = false;
    bool sodiumReady = false;
    KeyState state = KeyState::Unknown;
    std::vector<std::string> notes;
};

// "<the user's configuration folder>/velmo_bot/secret.key" ($XDG_CONFIG_HOME or ~/.config on Linux,
// the local application data folder on Windows).
std::string DefaultSecretKeyPath();

}  // namespace velmo::features

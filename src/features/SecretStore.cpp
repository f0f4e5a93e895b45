/*
 * Encrypts short texts with libsodium's secretbox under a 32-byte key kept in a file, and turns
 * them back. Protect and Reveal both go through LoadKey, which reads the file once and keeps the
 * key in memory until the destructor wipes it. Only Protect may create a key, and only when
 * LoadKey found no file. Each failed load leaves its reason in the state, from which
 * KeyProblemLine makes the user's message.
 */
#include "features/SecretStore.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include <sodium.h>

#include <QStandardPaths>

#include "util/Files.h"

namespace velmo::features {

using util::WriteAll;

static_assert(crypto_secretbox_KEYBYTES == 32, "the key file holds exactly one secretbox key");

SecretStore::SecretStore(std::string keyPath) : path(std::move(keyPath)) {
    // sodium_init returns 0 the first time and 1 when the library is already initialised; only a
    // negative result is a failure.
    sodiumReady = sodium_init() >= 0;
}

SecretStore::~SecretStore() {
    sodium_memzero(key.data(), key.size());
}

bool SecretStore::LoadKey() {
    // Only success is remembered. After a failure the next call opens the file again, so a key
    // repaired while the program runs is picked up.
    if (keyLoaded) {
        return true;
    }
    // O_NOFOLLOW: a link is refused, never read through; O_NONBLOCK: a FIFO is never waited on.
    // The type and size are checked on the open descriptor.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        state = errno == ENOENT  ? KeyState::Missing
                : errno == ELOOP ? KeyState::Symlink
                                 : KeyState::Unreadable;
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        state = KeyState::Unreadable;
    } else if (!S_ISREG(st.st_mode)) {
        state = KeyState::NotRegular;
    } else if (st.st_size != static_cast<off_t>(key.size())) {
        state = KeyState::WrongSize;
    } else {
        size_t got = 0;
        // read() may deliver fewer bytes than asked or be interrupted by a signal, so it repeats
        // until the key is full. An end of file before that, possible if the file shrank after
        // fstat, counts as Unreadable.
        while (got < key.size()) {
            const ssize_t n = ::read(fd, key.data() + got, key.size() - got);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                break;
            }
            got += static_cast<size_t>(n);
        }
        state = got == key.size() ? KeyState::Ok : KeyState::Unreadable;
        // Tests the group and other permission bits: 0644 & 077 is 044, so the mode is narrowed,
        // while 0600 gives 0. The key is used even when narrowing fails; the note tells the user.
        if (state == KeyState::Ok && (st.st_mode & 077) != 0) {
            notes.push_back(
                ::fchmod(fd, S_IRUSR | S_IWUSR) == 0
                    ? "Ключ паролей " + path + " был доступен другим пользователям: права сужены до 0600"
                    : "Ключ паролей " + path + " доступен другим пользователям, и сузить права не удалось");
        }
    }
    ::close(fd);
    keyLoaded = state == KeyState::Ok;
    // A failed read may have left part of a key in the buffer.
    if (!keyLoaded) {
        sodium_memzero(key.data(), key.size());
    }
    return keyLoaded;
}

std::string SecretStore::KeyProblemLine() const {
    const std::string head = "Ключ паролей " + path + " не используется: ";
    switch (state) {
        case KeyState::Unknown:
        case KeyState::Ok:
            return {};
        case KeyState::Missing:
            return head + "файла нет";
        case KeyState::NotCreated:
            return "Не удалось создать ключ паролей " + path;
        case KeyState::Symlink:
            return head + "это символическая ссылка";
        case KeyState::NotRegular:
            return head + "это не обычный файл (папка, канал или устройство)";
        case KeyState::Unreadable:
            return head + "нет доступа на чтение";
        case KeyState::WrongSize:
            return head + "его размер не 32 байта";
    }
    return {};
}

std::vector<std::string> SecretStore::TakeNotes() {
    // Hands the notes over and leaves the list empty, so each one is reported once.
    return std::exchange(notes, {});
}

// Only puts a key file in place; the member key stays untouched, so the caller must run LoadKey
// afterwards. That also picks up the right key when another run created the file first.
bool SecretStore::CreateKey() {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path keyFile(path);
    const fs::path folder = keyFile.parent_path();
    if (!folder.empty() && !fs::exists(folder, ec)) {
        if (!fs::create_directories(folder, ec)) {
            return false;
        }
        // Reached only for a folder made just now; the permissions of an existing folder are left
        // alone.
        fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, ec);
    }
    // The key is written to a private temporary file and then linked to its name: link() never
    // replaces an existing file, so a key made meanwhile by another run wins and is used, and a
    // crash never leaves a cut key behind under the real name.
    std::string temp = path + ".XXXXXX";
    // mkstemp writes the chosen name back into temp, which link and unlink then use. The file sits
    // beside the key because a hard link cannot cross file systems.
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        return false;
    }
    ::fchmod(fd, S_IRUSR | S_IWUSR);
    std::array<unsigned char, 32> fresh{};
    randombytes_buf(fresh.data(), fresh.size());
    const bool written =
        WriteAll(fd, std::string_view(reinterpret_cast<const char*>(fresh.data()), fresh.size())) &&
        ::fsync(fd) == 0;
    ::close(fd);
    bool linked = false;
    bool madeMeanwhile = false;
    if (written) {
        linked = ::link(temp.c_str(), path.c_str()) == 0;
        // errno is read here, before unlink can overwrite it.
        madeMeanwhile = !linked && errno == EEXIST;
    }
    ::unlink(temp.c_str());
    sodium_memzero(fresh.data(), fresh.size());
    return linked || madeMeanwhile;
}

std::optional<std::string> SecretStore::Protect(std::string_view plain) {
    if (plain.empty()) {
        return std::string();
    }
    if (!sodiumReady) {
        return std::nullopt;
    }
    // A new key is made only where there is none: a key file that cannot be used may still be
    // the only way to read passwords stored earlier, and is left for the user to mend.
    if (!LoadKey()) {
        if (state != KeyState::Missing) {
            return std::nullopt;
        }
        if (!CreateKey() || !LoadKey()) {
            // A state still at Missing means no key file came into being, reported as NotCreated.
            // If a file appeared but could not be loaded, LoadKey's more exact reason is kept.
            state = state == KeyState::Missing ? KeyState::NotCreated : state;
            return std::nullopt;
        }
    }
    // Layout: nonce (24 bytes), then authentication tag (16), then ciphertext as long as the text.
    // A 10-byte password gives a 50-byte box, which becomes 68 base64 characters after kTag.
    std::vector<unsigned char> box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size());
    unsigned char* nonce = box.data();
    // secretbox needs a different nonce for every message under one key. It is not secret and
    // travels in front of the box, where Reveal finds it.
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(box.data() + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(plain.data()), plain.size(), nonce,
                          key.data());
    std::string text(sodium_base64_ENCODED_LEN(box.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), box.data(), box.size(), sodium_base64_VARIANT_ORIGINAL);
    text.resize(text.size() - 1);  // the terminating zero
    return std::string(kTag) + text;
}

std::optional<std::string> SecretStore::Reveal(std::string_view stored) {
    if (!sodiumReady || !IsStoredForm(stored)) {
        return std::nullopt;
    }
    const std::string_view encoded = stored.substr(kTag.size());
    // The tag alone holds no box; libsodium must not be handed an empty (null) buffer.
    if (encoded.empty()) {
        return std::nullopt;
    }
    // Base64 decodes to fewer bytes than it has characters, so the encoded length is always room
    // enough.
    std::vector<unsigned char> box(encoded.size());
    size_t boxSize = 0;
    const char* end = nullptr;
    // The whole text must decode, with nothing left over, and hold at least a nonce and a tag.
    // Without the length check the subtractions below would wrap around, since size_t is unsigned.
    if (sodium_base642bin(box.data(), box.size(), encoded.data(), encoded.size(), nullptr, &boxSize, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != encoded.data() + encoded.size() ||
        boxSize < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) {
        return std::nullopt;
    }
    if (!LoadKey()) {
        return std::nullopt;
    }
    const unsigned char* nonce = box.data();
    // For the 50-byte box above, 50 - 24 leaves 26 bytes of tag and ciphertext, and 26 - 16 gives
    // the 10 bytes of text.
    const size_t cipherSize = boxSize - crypto_secretbox_NONCEBYTES;
    std::string plain(cipherSize - crypto_secretbox_MACBYTES, '\0');
    // The tag is verified before decryption, so an altered box or one made with another key yields
    // nullopt, not garbled text.
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()),
                                   box.data() + crypto_secretbox_NONCEBYTES, cipherSize, nonce,
                                   key.data()) != 0) {
        return std::nullopt;
    }
    return plain;
}

// Only builds the path; the folder is created when CreateKey first needs it.
std::string DefaultSecretKeyPath() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return (folder + QStringLiteral("/velmo_bot/secret.key")).toStdString();
}

}  // namespace velmo::features

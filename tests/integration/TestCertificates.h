/*
 * Builds keys and X.509 certificates with OpenSSL, writes them as PEM files, and overrides
 * environment variables for the length of a scope. The constructor makes the signing authority,
 * whose key stays in memory, and Issue uses it for each server certificate. Authorities and server
 * certificates take the same path: NewCert fills in the basics, the issuer name and extensions
 * follow, and Sign comes last because the signature covers all of that. Failures are thrown as
 * std::runtime_error. ScopedEnvironment is independent of this; a test can use it to name one of
 * the authority files to the client.
 */
#pragma once

// Certificates made at test time: an authority of the test's own, server certificates it signs,
// and a second authority that signs nothing, all written as PEM files in a fresh directory that
// goes with the object. The current directory is left alone.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <stdexcept>
#include <string>

class TestCertificates {
public:
    // Paths of the two PEM files, valid while the TestCertificates object lives, since its
    // destructor deletes the folder.
    struct Files {
        std::string cert;
        std::string key;
    };

    TestCertificates() {
        std::string pattern = (std::filesystem::temp_directory_path() / "velmo-certs-XXXXXX").string();
        // mkdtemp replaces the X's in place, so the pattern has to be a writable string, which
        // afterwards holds the real path.
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("no directory for the test certificates");
        }
        folder = pattern;
        authority = MakeAuthority("Velmo test authority");
        WriteCert(authority.cert.get(), caFile());
        // Only the certificate is written; the key goes with this local, so nothing can be signed
        // by this authority later.
        const Authority stranger = MakeAuthority("Velmo stranger authority");
        WriteCert(stranger.cert.get(), otherCaFile());
    }
    ~TestCertificates() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    TestCertificates(const TestCertificates&) = delete;
    TestCertificates& operator=(const TestCertificates&) = delete;

    // The authority's certificate, to be trusted.
    std::string caFile() const { return (folder / "ca.pem").string(); }
    // An authority that signed none of the server certificates.
    std::string otherCaFile() const { return (folder / "other-ca.pem").string(); }

    // A server certificate signed by the authority, for the names in `altNames` (as OpenSSL writes
    // them: "IP:127.0.0.1,DNS:localhost"), valid from `fromSeconds` to `toSeconds` counted from now.
    // `stem` names the files.
    Files Issue(const std::string& stem, const std::string& altNames, long fromSeconds = -3600,
                long toSeconds = 86400) {
        const KeyPtr key = NewKey();
        const CertPtr cert = NewCert(key.get(), "Velmo test server", fromSeconds, toSeconds);
        // A verifier finds the issuer by name, so this must equal the authority's subject name
        // exactly.
        X509_set_issuer_name(cert.get(), X509_get_subject_name(authority.cert.get()));
        AddExtension(cert.get(), authority.cert.get(), NID_basic_constraints, "critical,CA:FALSE");
        AddExtension(cert.get(), authority.cert.get(), NID_key_usage, "critical,digitalSignature");
        AddExtension(cert.get(), authority.cert.get(), NID_ext_key_usage, "serverAuth");
        AddExtension(cert.get(), authority.cert.get(), NID_subject_key_identifier, "hash");
        // Copies the key identifier out of the authority's certificate, so it depends on the one
        // MakeAuthority put there.
        AddExtension(cert.get(), authority.cert.get(), NID_authority_key_identifier, "keyid:always");
        AddExtension(cert.get(), authority.cert.get(), NID_subject_alt_name, altNames);
        Sign(cert.get(), authority.key.get());
        // The stem "local" gives local.pem and local-key.pem. A stem used twice overwrites the
        // earlier pair, and "ca" or "other-ca" would replace an authority's file.
        Files files{(folder / (stem + ".pem")).string(), (folder / (stem + "-key.pem")).string()};
        WriteCert(cert.get(), files.cert);
        WriteKey(key.get(), files.key);
        return files;
    }

private:
    struct FreeKey {
        void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
    };
    struct FreeCert {
        void operator()(X509* cert) const { X509_free(cert); }
    };
    using KeyPtr = std::unique_ptr<EVP_PKEY, FreeKey>;
    using CertPtr = std::unique_ptr<X509, FreeCert>;

    struct Authority {
        KeyPtr key;
        CertPtr cert;
    };

    static void Check(bool ok, const char* what) {
        if (!ok) {
            throw std::runtime_error(std::string("making the test certificates failed: ") + what);
        }
    }

    static KeyPtr NewKey() {
        KeyPtr key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
        Check(key != nullptr, "key");
        return key;
    }

    // The result has no issuer name and no signature yet; the caller must add both. The key stays
    // the caller's, as the certificate takes its own reference.
    CertPtr NewCert(EVP_PKEY* key, const char* commonName, long fromSeconds, long toSeconds) {
        CertPtr cert(X509_new());
        Check(cert != nullptr, "certificate");
        X509_set_version(cert.get(), 2);  // v3, for the extensions
        // Counted up before use, so the two authorities get 1 and 2 and the first issued
        // certificate 3; no serial repeats within one object.
        ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), ++serial);
        // Both limits are offsets from now: -2 * 86400 and -86400 give a certificate that ran out
        // a day ago.
        X509_gmtime_adj(X509_getm_notBefore(cert.get()), fromSeconds);
        X509_gmtime_adj(X509_getm_notAfter(cert.get()), toSeconds);
        X509_set_pubkey(cert.get(), key);
        X509_NAME* name = X509_get_subject_name(cert.get());
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                                   reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
        return cert;
    }

    static void AddExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
        X509V3_CTX context;
        // The context supplies the certificates from which "hash" and "keyid" are computed, so the
        // subject's public key must be set before.
        X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
        X509_EXTENSION* extension = X509V3_EXT_nconf_nid(nullptr, &context, nid, value.c_str());
        Check(extension != nullptr, "extension");
        X509_add_ext(cert, extension, -1);
        // X509_add_ext stores a copy, so this one is still ours to free.
        X509_EXTENSION_free(extension);
    }

    static void Sign(X509* cert, EVP_PKEY* key) {
        // X509_sign returns the signature's size, and 0 on failure.
        Check(X509_sign(cert, key, EVP_sha256()) > 0, "signature");
    }

    Authority MakeAuthority(const char* commonName) {
        Authority made{NewKey(), nullptr};
        made.cert = NewCert(made.key.get(), commonName, -3600, 86400);
        // Issuer and subject are the same and the certificate is signed with its own key, which
        // makes it a root.
        X509_set_issuer_name(made.cert.get(), X509_get_subject_name(made.cert.get()));
        AddExtension(made.cert.get(), made.cert.get(), NID_basic_constraints, "critical,CA:TRUE");
        AddExtension(made.cert.get(), made.cert.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
        AddExtension(made.cert.get(), made.cert.get(), NID_subject_key_identifier, "hash");
        Sign(made.cert.get(), made.key.get());
        return made;
    }

    static void WriteCert(X509* cert, const std::string& path) {
        FILE* file = std::fopen(path.c_str(), "w");
        Check(file != nullptr, "certificate file");
        const bool written = PEM_write_X509(file, cert) == 1;
        // fclose stands first so that the file is closed even after a failed write; its result
        // also reveals errors that appear only when the buffer is flushed.
        Check(std::fclose(file) == 0 && written, "certificate file");
    }

    static void WriteKey(EVP_PKEY* key, const std::string& path) {
        FILE* file = std::fopen(path.c_str(), "w");
        Check(file != nullptr, "key file");
        // No cipher is given, so the key is written unencrypted and can be loaded without a
        // passphrase.
        const bool written = PEM_write_PrivateKey(file, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
        Check(std::fclose(file) == 0 && written, "key file");
    }

    std::filesystem::path folder;
    Authority authority;
    long serial = 0;
};

// Sets an environment variable (or unsets it, for null) for its own lifetime, and then puts back
// whatever was there before.
class ScopedEnvironment {
public:
    // Keeps the pointer to the variable's name, which must outlive the object, as a literal does.
    // The value may be a temporary, because setenv copies it. An empty value sets the variable to
    // empty; only null unsets it.
    ScopedEnvironment(const char* variable, const char* value) : name(variable) {
        if (const char* old = std::getenv(name)) {
            // Copied at once, since the setenv below may invalidate the pointer getenv gave.
            previous = old;
            hadValue = true;
        }
        if (value != nullptr) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~ScopedEnvironment() {
        if (hadValue) {
            ::setenv(name, previous.c_str(), 1);
        } else {
            ::unsetenv(name);
        }
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    const char* name;
    std::string previous;
    // Tells a variable that was set but empty from one that was not set at all.
    bool hadValue = false;
};

#include "certificate.h"

#include <QDir>
#include <QFile>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <functional>
#include <memory>

namespace devserver {

namespace {

// Turns a free function such as X509_free into a stateless deleter for unique_ptr.
template <auto Fn> struct Deleter {
    template <typename T> void operator()(T *p) const { Fn(p); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY_free>>;
using CertPtr = std::unique_ptr<X509, Deleter<X509_free>>;

bool addExtension(X509 *cert, int nid, const char *value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // Issuer and subject are both this certificate, because it signs itself; the subject key
    // identifier is hashed from it.
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION *ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext) return false;
    // X509_add_ext stores its own copy, so the extension is freed here either way.
    const bool ok = X509_add_ext(cert, ext, -1) == 1;
    X509_EXTENSION_free(ext);
    return ok;
}

bool writePem(const QString &path, const std::function<int(FILE *)> &write) {
    FILE *f = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!f) return false;
    // Succeeds only when the PEM writer returns 1 and fclose also succeeds.
    const bool ok = write(f) == 1;
    return std::fclose(f) == 0 && ok;
}

} // namespace

QString Certificate::certPath(const QString &folder) {
    return folder + "/cert.pem";
}
QString Certificate::keyPath(const QString &folder) {
    return folder + "/key.pem";
}

bool Certificate::generate(const QString &folder) {
    QDir().mkpath(folder);
    KeyPtr key(EVP_EC_gen("P-256"));
    if (!key) return false;
    CertPtr cert(X509_new());
    // The value 2 means X.509 v3, which the extensions require; the serial is the current Unix
    // time.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), static_cast<long>(time(nullptr)));
    // Valid from one hour ago, so a client whose clock is slightly behind still accepts it, until
    // 365 days (31,536,000 seconds) from now.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 60L * 60 * 24 * 365);
    X509_set_pubkey(cert.get(), key.get());
    X509_NAME *name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char *>("127.0.0.1"), -1, -1, 0);
    X509_set_issuer_name(cert.get(), name);
    if (!addExtension(cert.get(), NID_basic_constraints, "critical,CA:TRUE") ||
        !addExtension(cert.get(), NID_key_usage, "critical,digitalSignature,keyCertSign") ||
        !addExtension(cert.get(), NID_ext_key_usage, "serverAuth") ||
        !addExtension(cert.get(), NID_subject_key_identifier, "hash") ||
        !addExtension(cert.get(), NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost"))
        return false;
    if (X509_sign(cert.get(), key.get(), EVP_sha256()) == 0) return false;
    return writePem(certPath(folder), [&](FILE *f) { return PEM_write_X509(f, cert.get()); }) &&
           writePem(keyPath(folder), [&](FILE *f) {
               // The private key is written without a cipher or passphrase.
               return PEM_write_PrivateKey(f, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
           });
}

} // namespace devserver

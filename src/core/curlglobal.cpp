#include "curlglobal.h"

#include <curl/curl.h>

#include <QtGlobal>

#include <cstdint>
#include <cstring>
#include <mutex>

#if defined(Q_OS_LINUX) || defined(Q_OS_MACOS)
#include <csignal>
#endif
#if defined(Q_OS_LINUX)
#include <dlfcn.h>
#endif

namespace {

// Curl built on OpenSSL sets OpenSSL up with its error texts, some 600 KiB kept resident for
// the life of the program although no text of them reaches the user (a failure is told by
// curl's code). OpenSSL sets itself up once, so doing it first without the texts is what
// lasts; the system's OpenSSL configuration is still read. OpenSSL is reached through the
// process, where curl has already loaded it, so nothing links it for this alone.
void setUpOpenSslWithoutTexts() {
#if defined(Q_OS_LINUX)
    const curl_version_info_data *version = curl_version_info(CURLVERSION_NOW);
    if (!version || !version->ssl_version || std::strncmp(version->ssl_version, "OpenSSL/", 8) != 0)
        return;
    using InitSsl = int (*)(uint64_t, const void *);
    auto *init = reinterpret_cast<InitSsl>(dlsym(RTLD_DEFAULT, "OPENSSL_init_ssl"));
    if (!init) return;
    // OPENSSL_INIT_NO_LOAD_CRYPTO_STRINGS | OPENSSL_INIT_NO_LOAD_SSL_STRINGS, stable since 1.1.
    constexpr uint64_t kNoStrings = 0x00000001L | 0x00100000L;
    init(kNoStrings, nullptr);
#endif
}

} // namespace

void CurlGlobal::ensure() {
    static std::once_flag once;
    std::call_once(once, [] {
#if defined(Q_OS_LINUX) || defined(Q_OS_MACOS)
        std::signal(SIGPIPE, SIG_IGN);
#endif
        setUpOpenSslWithoutTexts();
        curl_global_init(CURL_GLOBAL_DEFAULT);
    });
}

#include "curlglobal.h"

#include <curl/curl.h>

#include <QtGlobal>

#include <mutex>

#if defined(Q_OS_LINUX) || defined(Q_OS_MACOS)
#include <csignal>
#endif

void CurlGlobal::ensure() {
    static std::once_flag once;
    std::call_once(once, [] {
#if defined(Q_OS_LINUX) || defined(Q_OS_MACOS)
        std::signal(SIGPIPE, SIG_IGN);
#endif
        curl_global_init(CURL_GLOBAL_DEFAULT);
    });
}

#pragma once

// Process-wide libcurl set-up, done once whatever thread asks first.
class CurlGlobal {
public:
    // Initializes libcurl and, on Linux, ignores SIGPIPE (a peer closing a socket
    // must not kill the program). Safe to call any number of times.
    static void ensure();
};

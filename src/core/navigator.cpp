#include "navigator.h"

// Created on the first call and never deleted; one instance for the whole process.
Navigator *Navigator::instance() {
    static Navigator *const navigator = new Navigator;
    return navigator;
}

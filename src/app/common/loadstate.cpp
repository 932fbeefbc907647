/*
 * Keeps the flags behind a screen's load status. The generation counter, raised by reset and
 * begin, is what lets run drop answers of older loads.
 */
#include "common/loadstate.h"

LoadState::Status LoadState::status() const {
    // Once data is loaded, an error no longer shows: the status stays Ready or Empty.
    if (!m_loaded) return m_error ? Failed : Loading;
    return m_empty ? Empty : Ready;
}

void LoadState::reset() {
    ++m_generation;
    m_loaded = false;
    m_empty = true;
    m_error.reset();
    m_busy = false;
    emit changed();
}

void LoadState::setEmpty(bool empty) {
    if (m_loaded && m_empty == empty) return;
    m_loaded = true;
    m_empty = empty;
    emit changed();
}

quint64 LoadState::begin() {
    m_busy = true;
    emit changed();
    return ++m_generation;
}

void LoadState::succeeded(bool empty) {
    m_loaded = true;
    m_empty = empty;
    m_error.reset();
    m_busy = false;
    emit changed();
}

void LoadState::failed(const QString &text) {
    m_error = text;
    m_busy = false;
    emit changed();
}

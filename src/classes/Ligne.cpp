// One fetched row of up to 64 texts.
#include "Ligne.h"

#include <cstring>
#include <new>

Ligne::Ligne(int n) : _size(n), _values(), _initialised(0) {}

Ligne::Ligne() : Ligne(0) {}

Ligne::Ligne(const Ligne& other) : _size(0), _values(), _initialised(0) { copyFrom(other); }

Ligne::Ligne(Ligne&& other) noexcept : _size(0), _values(), _initialised(0) { takeFrom(other); }

Ligne& Ligne::operator=(const Ligne& other) {
    if (this != &other) {
        Clear();
        copyFrom(other);
    }
    return *this;
}

Ligne& Ligne::operator=(Ligne&& other) noexcept {
    if (this != &other) {
        Clear();
        takeFrom(other);
    }
    return *this;
}

Ligne::~Ligne() { Clear(); }

// Expects every slot to be empty.  A text that cannot be copied stays null.
void Ligne::copyFrom(const Ligne& other) {
    _size = other._size;
    _initialised = other._initialised;
    for (int i = 0; i < maxColumns; ++i) {
        const char* s = other._values[i];
        if (!s) continue;
        std::size_t n = std::strlen(s) + 1;
        char* copy = new (std::nothrow) char[n];
        if (copy) {
            std::memcpy(copy, s, n);
        } else {
            _initialised = 0;
        }
        _values[i] = copy;
    }
}

// Expects every slot to be empty; leaves the other row empty.
void Ligne::takeFrom(Ligne& other) {
    _size = other._size;
    _initialised = other._initialised;
    for (int i = 0; i < maxColumns; ++i) {
        _values[i] = other._values[i];
        other._values[i] = nullptr;
    }
    other._size = 0;
    other._initialised = 0;
}

int Ligne::Clear() {
    _size = 0;
    for (int i = 0; i < maxColumns; ++i) {
        delete[] _values[i];
        _values[i] = nullptr;
    }
    _initialised = 0;
    return 1;
}

int Ligne::Initialize(int n, int* sizes) {
    if (!sizes) {
        _initialised = 0;
        return 0;
    }
    _initialised = 1;
    for (int i = 1; i <= n; ++i) {
        if (i > maxColumns) {       // the row cannot hold more columns
            _initialised = 0;
            break;
        }
        int len = sizes[i] > 0 ? sizes[i] : 0;
        char* text = new (std::nothrow) char[static_cast<std::size_t>(len) + 1];
        if (!text) {
            _initialised = 0;
            break;
        }
        text[0] = '\0';
        delete[] _values[i - 1];
        _values[i - 1] = text;
    }
    return _initialised;
}

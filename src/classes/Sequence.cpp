// A 64-bit sequence value read from and written as decimal text.
#include "Sequence.h"

#include <cstdint>
#include <cstring>
#include <new>

const char Sequence::bufferEmpty[1] = {'\0'};

Sequence SEQUENCE_NULL;

Sequence::Sequence() : _value(0), _buffer(nullptr) {}

Sequence::Sequence(const Sequence& other) : _value(other._value), _buffer(nullptr) {}

Sequence::Sequence(const char* text) : _value(0), _buffer(nullptr) { Initialyse(text); }

Sequence::~Sequence() { delete[] _buffer; }

Sequence& Sequence::operator=(const Sequence& other) {
    _value = other._value;
    return *this;
}

Sequence& Sequence::operator=(const char* text) {
    Initialyse(text);
    return *this;
}

int Sequence::Initialyse(const char* text) {
    _value = 0;
    if (!text) return 0;
    std::size_t len = strnlen(text, 20);
    if (len < 1 || len > 19) return 0;
    long long v = 0;
    if (!Atoi(text, static_cast<int>(len), v)) return 0;
    _value = v;
    return 1;
}

int Sequence::Atoi(const char* text, int len, long long& dest) {
    dest = 0;
    if (!text) return 0;
    // Unsigned arithmetic: nineteen nines exceed the signed range and are
    // kept as their two's-complement image, which Itoa reads back unsigned.
    std::uint64_t v = 0;
    for (int i = 0; i < len; ++i) {
        unsigned d = static_cast<unsigned char>(text[i]) - '0';
        if (d > 9) {
            dest = static_cast<long long>(v);
            return 0;
        }
        v = v * 10 + d;
    }
    dest = static_cast<long long>(v);
    return 1;
}

int Sequence::Itoa(long long value, int room, char* buffer, int& count) {
    count = 0;
    if (!buffer || room < 1) return 0;
    std::uint64_t v = static_cast<std::uint64_t>(value);
    do {
        buffer[room - 1 - count] = static_cast<char>('0' + v % 10);
        v /= 10;
        ++count;
    } while (v != 0 && count < room);
    return 1;
}

const char* Sequence::GetStr() {
    if (!_buffer) {
        _buffer = new (std::nothrow) char[20];
        if (!_buffer) return bufferEmpty;
    }
    int count = 0;
    Itoa(_value, 19, _buffer, count);
    _buffer[19] = '\0';
    return _buffer + 19 - count;
}

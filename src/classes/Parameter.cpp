// Value and info buffers of bind parameters and columns.
#include "Parameter.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "Exception.h"
#include "Settings.h"

namespace {

const int allocErrorCode = 120;
const char allocErrorText[] = "INTERNAL ERROR : unable to alloc new column";

[[noreturn]] void throwAllocError(int line) {
    throw ParameterException(line, TraceLine::sourcePath(__FILE__), allocErrorCode, allocErrorText);
}

}  // namespace

Parameter::Parameter() {
    TRACE(5) << "[Parameter]";
    try {
        // A capacity of 0 is always refused: the element stays empty until
        // its owner sizes it.
        reinit(std::string(), 0, 1, 0);
    } catch (const ParameterException&) {
        TRACE(0) << "ParameterException found.................";
    }
    TRACE(5) << "[Parameter] return";
}

Parameter::Parameter(const std::string& name, int type, int size, int capacity) {
    TRACE(5) << "[Parameter]( " << name << "," << type << "," << size << "," << capacity << ")";
    try {
        reinit(name, type, size, capacity);
    } catch (const ParameterException&) {
        TRACE(0) << "ParameterException found................................................";
    }
    TRACE(5) << "[Parameter] return";
}

Parameter::~Parameter() {
    TRACE(5) << "[~Parameter]";
    memoryFree();
    TRACE(5) << "[~Parameter] return ";
}

void Parameter::init(const std::string& name, int type, int size, int capacity) {
    TRACE(5) << "[Parameter::init]( " << name << "," << type << "," << size << "," << capacity << ")";
    _name = name;
    _type = type;
    _size = size;
    memoryFree();
    _maxValues = capacity;
    setNbValues(0);
    initInternal();
    _indp = nullptr;
    _lengths = nullptr;
    _lengths4 = nullptr;
    _rcodes = nullptr;
    TRACE(5) << "[Parameter::init] return";
}

void Parameter::initInternal() {}

void Parameter::reinit(const std::string& name, int type, int size, int capacity) {
    TRACE(5) << "[Parameter::reinit]( " << name << "," << type << "," << size << "," << capacity << ")";
    init(name, type, size, capacity);
    allocateOrThrow(nullptr);
    TRACE(5) << "[Parameter::reinit] return";
}

void Parameter::reinit(const std::string& name, int type, int size, int capacity, char* buffer) {
    TRACE(5) << "[Parameter::reinit]( " << name << "," << type << "," << size << "," << capacity
             << ", buffer )";
    init(name, type, size, capacity);
    allocateOrThrow(buffer);
    TRACE(5) << "[Parameter::reinit] return";
}

void Parameter::reinit(int capacity) {
    TRACE(5) << "[Parameter::reinit]( " << capacity << " )";
    memoryFree();
    _maxValues = capacity;
    setNbValues(0);
    allocateOrThrow(nullptr);
    fillInfos();
    TRACE(5) << "[Parameter::reinit] return";
}

void Parameter::allocateOrThrow(char* buffer) {
    if (buffer) {
        _values = buffer;          // borrowed: never freed here
        _ownsValues = 0;
    } else if (!valuesMemoryAlloc()) {
        memoryFree();
        throwAllocError(__LINE__);
    }
    if (!infoMemoryAlloc()) {
        memoryFree();
        throwAllocError(__LINE__);
    }
}

void Parameter::fillInfos() {
    TRACE(5) << "[Parameter::fillInfos]";
    const int n = getNbValues();
    const int infos = (_indp && _lengths && _lengths4) ? _nbInfos : 0;
    const int present = n < infos ? n : infos;
    const ub2 len16 = static_cast<ub2>(_size);     // low 16 bits of the size
    const ub4 len32 = static_cast<ub4>(_size);
    for (int i = 0; i < present; ++i) {
        _indp[i] = 0;
        _lengths[i] = len16;
        _lengths4[i] = len32;
    }
    for (int i = n > 0 ? n : 0; i < infos; ++i) _indp[i] = -1;

    TRACE(6) << "[Parameter::fillInfos]_indp = " << static_cast<const void*>(_indp)
             << " ( nbval = " << n << " maxval = " << _maxValues << " )";
    if (Settings::_debugLevel > 7) {
        for (int i = 0; i < n && i < _maxValues; ++i) {
            if (_type == SQLT_STR && _values && _size > 0) {
                const char* v = _values + static_cast<std::size_t>(i) * _size;
                TRACE(7) << "[Parameter::fillInfos] row " << i << " size " << _size << " value : '"
                         << std::string(v, strnlen(v, static_cast<std::size_t>(_size))) << "'";
            } else {
                TRACE(7) << "[Parameter::fillInfos] row " << i << " size " << _size;
            }
        }
    }
    TRACE(5) << "[Parameter::fillInfos] return ";
}

void Parameter::setValue(int index, char* text) {
    if (index < 0 || index >= _maxValues || !text || !_values || _size < 1) return;
    char* dest = _values + static_cast<std::size_t>(index) * _size;
    const std::size_t room = static_cast<std::size_t>(_size);
    std::size_t len = strnlen(text, room);
    if (len >= room) len = room - 1;     // cut so that the value ends in its element
    std::memcpy(dest, text, len);
    dest[len] = '\0';
}

char* Parameter::getPtrValue(int index) {
    if (index < 0 || index >= _maxValues || !_values) return nullptr;
    return _values + static_cast<std::size_t>(index) * _size;
}

void Parameter::resize(int capacity) {
    TRACE(5) << "[Parameter::resize]( " << capacity << " )";
    const int count = getNbValues();
    char* storage = nullptr;
    if (capacity >= 0 && _size >= 0)
        storage = new (std::nothrow)
            char[static_cast<std::size_t>(_size) * (static_cast<std::size_t>(capacity) + 1)];
    if (!storage) {
        TRACE(0) << "[Parameter::resize] memory allocation error";
        throwAllocError(__LINE__);
    }
    const int kept = _maxValues < capacity ? _maxValues : capacity;
    if (_values && kept > 0)
        std::memcpy(storage, _values, static_cast<std::size_t>(kept) * _size);
    valuesMemoryFree();
    _maxValues = capacity;
    _values = storage;
    _ownsValues = 1;
    // A shrink below the count cuts the count, so that it never exceeds the
    // capacity that binds and executions rely on.
    setNbValues(count <= capacity ? count : capacity);
    TRACE(5) << "[Parameter::resize] return";
}

void Parameter::growInfos(int capacity) {
    if (capacity <= _nbInfos) return;
    const std::size_t n = static_cast<std::size_t>(capacity);
    std::unique_ptr<sb2[]> indp(new (std::nothrow) sb2[n]);
    std::unique_ptr<ub2[]> lengths(new (std::nothrow) ub2[n]);
    std::unique_ptr<ub4[]> lengths4(new (std::nothrow) ub4[n]);
    std::unique_ptr<ub2[]> rcodes(new (std::nothrow) ub2[n]);
    if (!indp || !lengths || !lengths4 || !rcodes) throwAllocError(__LINE__);
    const std::size_t kept = static_cast<std::size_t>(_nbInfos);
    if (kept > 0) {
        std::copy_n(_indp, kept, indp.get());
        std::copy_n(_lengths, kept, lengths.get());
        std::copy_n(_lengths4, kept, lengths4.get());
        std::copy_n(_rcodes, kept, rcodes.get());
    }
    std::fill(indp.get() + kept, indp.get() + n, sb2(-1));
    std::fill(lengths.get() + kept, lengths.get() + n, ub2(0));
    std::fill(lengths4.get() + kept, lengths4.get() + n, ub4(0));
    std::fill(rcodes.get() + kept, rcodes.get() + n, ub2(0));
    infoMemoryFree();
    _indp = indp.release();
    _lengths = lengths.release();
    _lengths4 = lengths4.release();
    _rcodes = rcodes.release();
    _nbInfos = capacity;
}

int Parameter::memoryAlloc() {
    TRACE(6) << "[Parameter::memoryAlloc]";
    int result = valuesMemoryAlloc();
    if (result) result = infoMemoryAlloc();
    TRACE(6) << "[Parameter::memoryAlloc] return " << result;
    return result;
}

int Parameter::valuesMemoryAlloc() {
    TRACE(6) << "[Parameter::valuesMemoryAlloc]";
    int result = 0;
    if (_size >= 1 && _maxValues >= 1) {
        valuesMemoryFree();
        _values = new (std::nothrow)
            char[(static_cast<std::size_t>(_maxValues) + 1) * static_cast<std::size_t>(_size)];
        if (_values) {
            _ownsValues = 1;
            result = 1;
        } else {
            TRACE(0) << "[Parameter::valuesMemoryAlloc] memory allocation error";
        }
    }
    TRACE(6) << "[Parameter::valuesMemoryAlloc] return " << result;
    return result;
}

int Parameter::infoMemoryAlloc() {
    TRACE(6) << "[Parameter::infoMemoryAlloc] size : " << _maxValues;
    int result = 0;
    _nbInfos = _maxValues;
    if (_size >= 1 && _maxValues >= 1) {
        infoMemoryFree();
        _nbInfos = _maxValues;
        const std::size_t n = static_cast<std::size_t>(_maxValues);
        result = (_indp = new (std::nothrow) sb2[n]) != nullptr &&
                 (_lengths = new (std::nothrow) ub2[n]) != nullptr &&
                 (_lengths4 = new (std::nothrow) ub4[n]) != nullptr &&
                 (_rcodes = new (std::nothrow) ub2[n]) != nullptr;
        if (!result) {
            std::fputs("memory allocation error\n", stdout);
            std::fflush(stdout);
        }
    }
    TRACE(6) << "[Parameter::infoMemoryAlloc] return " << result;
    return result;
}

void Parameter::valuesMemoryFree() {
    if (_values && _ownsValues == 1) delete[] _values;
    _values = nullptr;
    _ownsValues = 0;
}

void Parameter::infoMemoryFree() {
    _nbInfos = 0;
    delete[] _lengths;
    _lengths = nullptr;
    delete[] _lengths4;
    _lengths4 = nullptr;
    delete[] _indp;
    _indp = nullptr;
    delete[] _rcodes;
    _rcodes = nullptr;
}

int Parameter::memoryFree() {
    TRACE(6) << "[Parameter::memoryFree]";
    valuesMemoryFree();
    infoMemoryFree();
    TRACE(6) << "[Parameter::memoryFree] return ";
    return 1;
}

int Parameter::getNbValues() { return _nbValues; }

unsigned* Parameter::getNbValuesPtr() { return reinterpret_cast<unsigned*>(&_nbValues); }

void Parameter::setNbValues(int n) { _nbValues = n; }

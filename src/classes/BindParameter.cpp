// Parameters bound to a placeholder.
#include "BindParameter.h"

#include <new>

BindParameter::BindParameter()
    : Parameter(), _bindp(nullptr), _scalarBind(0), _nbValuesPtr(nullptr), _ownsNbValuesPtr(0),
      _isReturn(0) {}

BindParameter::BindParameter(std::string name, int type, int size, int capacity)
    : Parameter(name, type, size, capacity), _bindp(nullptr), _scalarBind(0),
      _nbValuesPtr(nullptr), _ownsNbValuesPtr(0), _isReturn(0) {}

BindParameter::~BindParameter() { freeNbValuesPtr(); }

void BindParameter::initInternal() { _bindp = nullptr; }

void BindParameter::resize(int capacity) {
    OCIBind* bindp = _bindp;
    Parameter::resize(capacity);
    _bindp = bindp;
}

int BindParameter::allocNbValuesPtr() {
    freeNbValuesPtr();
    unsigned* counter = new (std::nothrow) unsigned(0);
    if (!counter) return 0;
    _nbValuesPtr = counter;
    _ownsNbValuesPtr = 1;
    return 1;
}

void BindParameter::freeNbValuesPtr() {
    if (_ownsNbValuesPtr == 1 && _nbValuesPtr) {
        delete _nbValuesPtr;
        _nbValuesPtr = nullptr;
        _ownsNbValuesPtr = 0;
    }
}

// Without a counter (no memory for one) the parameter's own count stands in.
int BindParameter::getNbValues() {
    if (!_nbValuesPtr) allocNbValuesPtr();
    return _nbValuesPtr ? static_cast<int>(*_nbValuesPtr) : _nbValues;
}

void BindParameter::setNbValues(int n) {
    if (!_nbValuesPtr) allocNbValuesPtr();
    if (_nbValuesPtr) *_nbValuesPtr = static_cast<unsigned>(n);
    _nbValues = n;
}

void BindParameter::setNbValuesPtr(unsigned* counter) {
    freeNbValuesPtr();
    _nbValuesPtr = counter;
}

unsigned* BindParameter::getNbValuesPtr() { return _nbValuesPtr; }

unsigned BindParameter::getOCIBindMode() { return _isReturn == 1 ? OCI_DATA_AT_EXEC : OCI_DEFAULT; }

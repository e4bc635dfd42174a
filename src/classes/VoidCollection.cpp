// Table from integer key to object with randomly chosen keys.
#include "VoidCollection.h"

#include <cstdlib>
#include <ctime>

VoidCollection::VoidCollection() : _table(), _position(_table.end()), _currentIndex(0) {
    srand(static_cast<unsigned>(time(nullptr)));
}

VoidCollection::VoidCollection(const VoidCollection& other)
    : _table(other._table), _position(_table.end()), _currentIndex(other._currentIndex) {}

VoidCollection& VoidCollection::operator=(const VoidCollection& other) {
    if (this != &other) {
        _table = other._table;
        _position = _table.end();
        _currentIndex = other._currentIndex;
    }
    return *this;
}

int VoidCollection::add(void* p) {
    // With every key taken no draw can succeed.
    if (_table.size() >= static_cast<std::size_t>(maxKeys)) return -1;
    int key;
    do {
        key = rand() % maxKeys;
    } while (_table.find(key) != _table.end());
    _currentIndex = key;
    _table.emplace(key, p);
    return key;
}

void VoidCollection::remove(int key) {
    _table.erase(key);
    _position = _table.begin();
    _currentIndex = 0;
}

void* VoidCollection::find(int key) {
    _currentIndex = key;
    auto it = _table.find(key);
    return it == _table.end() ? nullptr : it->second;
}

void VoidCollection::begin() {
    _position = _table.begin();
    if (_position != _table.end()) _currentIndex = _position->first;
}

void* VoidCollection::next() {
    if (_position == _table.end()) return nullptr;
    _currentIndex = _position->first;
    void* p = _position->second;
    ++_position;
    return p;
}

// Columns of cursors.
#include "Column.h"

Column::Column() : Parameter(), _definep(nullptr) {}

Column::Column(std::string name, int type, int size, int capacity)
    : Parameter(name, type, size, capacity), _definep(nullptr) {}

void Column::initInternal() { _definep = nullptr; }

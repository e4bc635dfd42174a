// Column descriptors of the bulk loader: one per field of an input record,
// telling whether the field is loaded and how many characters of it.
#ifndef QUORVAN_DBACCESSCOLUMN_H
#define QUORVAN_DBACCESSCOLUMN_H

struct DBAccessColumn {
    char* name;     // the caller's text (not copied), which must outlive the descriptor
    int kind;       // 0: the field is read and dropped; 1: loaded as a string
    int bindType;   // parameter type code of the bind parameter: 5 (string), -1 for kind 0
    int size;       // most bytes loaded from the field (at least 1 for kind 1)
};

// A column of this name, or of this type word, is a field that is read and
// dropped; its other words are not examined.
extern const char NAME_NOP[];

// count descriptors from malloc (contents set by setColumnArray); array is
// null first and on failure.  0 or the recorded failure.
int newColumnArray(const int count, DBAccessColumn*& array);
// Fills one descriptor from the words name, type ("string" or "nop") and size.
// 0 or the recorded failure.
int setColumnArray(DBAccessColumn& column, char* name, char* type, char* size);
// Frees an array of newColumnArray; null is accepted.
void deleteColumnArray(DBAccessColumn* array);

#endif

// A named array of fixed-size values of one OCI external datatype, with the
// per-element indicator, length and return-code arrays that the client reads
// and writes during binds, defines and executions.
#ifndef BRINDEL_PARAMETER_H
#define BRINDEL_PARAMETER_H

#include <oci.h>

#include <string>

class Parameter {
public:
    // Every field starts cleared; the constructors then size the parameter.
    std::string _name;            // placeholder name (bind by name) or column name
    int _type = 0;                // OCI datatype code
    int _size = 0;                // bytes per value (with the NUL for SQLT_STR)
    char* _values = nullptr;      // element i at _values + i * _size
    int _maxValues = 0;           // capacity in elements
    int _nbValues = 0;            // values in use
    int _nbInfos = 0;             // elements of each info array
    sb2* _indp = nullptr;         // indicator per element: 0 present, -1 NULL
    ub2* _lengths = nullptr;      // length per element (16 bits)
    ub4* _lengths4 = nullptr;     // length per element (32 bits)
    ub2* _rcodes = nullptr;       // column return code per element (client-written)
    int _ownsValues = 0;          // 1 while _values is our own storage

    // An empty parameter: no name, type 0, size 1, capacity 0, no storage.
    Parameter();
    // Sized at once; a refused size or capacity leaves it empty.
    Parameter(const std::string& name, int type, int size, int capacity);

    // Owned storage cannot be shared between two objects.
    Parameter(const Parameter&) = delete;
    Parameter& operator=(const Parameter&) = delete;

    // The virtual operations are declared in the order of their slots:
    // init, initInternal, the destructor, resize and the count accessors.

    // Sets name, type, size and capacity, frees the old memory, count 0.
    virtual void init(const std::string& name, int type, int size, int capacity);
    // Forgets the bind or define handle of the subclasses.
    virtual void initInternal();
    virtual ~Parameter();

    // init, then own value storage of (capacity + 1) * size bytes and the
    // info arrays.  Throws ParameterException (code 120), with every buffer
    // released, when size or capacity is below 1 or memory is short.
    void reinit(const std::string& name, int type, int size, int capacity);
    // The same with a caller's value buffer, used in place and never freed
    // (null: own storage as above).
    void reinit(const std::string& name, int type, int size, int capacity, char* buffer);
    // New capacity keeping name, type, size and handle; ends with fillInfos.
    void reinit(int capacity);

    // Marks the values in use present with the full element size as length
    // and every other element NULL.
    void fillInfos();
    // Copies a text into element index, cut to fit its element with a NUL.
    void setValue(int index, char* text);
    // Address of element index, or null.
    char* getPtrValue(int index);
    // New capacity keeping the values and the count (a count above the new
    // capacity is cut to it).  Throws ParameterException when memory is
    // short or the capacity is negative; the parameter is then unchanged.
    virtual void resize(int capacity);
    // Grows the indicator, length and return-code arrays to capacity
    // elements, keeping the elements there; the new ones read as NULL.
    // Throws ParameterException when memory is short (arrays unchanged).
    void growInfos(int capacity);

    int memoryAlloc();
    int valuesMemoryAlloc();
    int infoMemoryAlloc();
    void valuesMemoryFree();
    int memoryFree();

    virtual int getNbValues();
    virtual unsigned* getNbValuesPtr();
    virtual void setNbValues(int n);

private:
    void infoMemoryFree();
    // The storage steps of reinit: the caller's buffer in place (borrowed) or
    // our own value storage when it is null, then the info arrays.  On a
    // failure every buffer is released and ParameterException thrown.
    void allocateOrThrow(char* buffer);
};

#endif

// Parameter type codes of the procedural interface turned into parameters:
// the Oracle external type and the element size of each code.
#include <oci.h>

#include "BindParameter.h"
#include "Exception.h"
#include "zovaroVUDU.h"
#include "zovaroVUDUPrivate.h"

#ifndef TEXT_DEFAULT_SIZE
#define TEXT_DEFAULT_SIZE 512000
#endif

namespace {

// Element size of a string code: the size asked for, or the default below 1.
int stringSize(int size, int fallback) { return size >= 1 ? size : fallback; }

}  // namespace

int bindParamCreation(BindParameter& p, char* name, int type, int size, int count, void* buffer,
                      int isReturn) {
    if (isReturn == 1) {
        p._isReturn = 1;
        if (count < 1) {
            // The RETURNING callback grows the array as rows come back.
            ZTRACE(0) << "[bindParamCreation] dynamic allocation";
            count = 1;
            buffer = nullptr;
        }
    }
    int oracleType = 0;
    int elementSize = 0;
    switch (type) {
        case 0:
        case 1: oracleType = SQLT_INT; elementSize = 4; break;
        case 2: oracleType = SQLT_FLT; elementSize = 4; break;
        case 3: oracleType = SQLT_FLT; elementSize = 8; break;
        case 4: oracleType = SQLT_CHR; elementSize = 1; break;
        case 5: oracleType = SQLT_STR; elementSize = stringSize(size, 4000); break;
        case 6: oracleType = SQLT_STR; elementSize = stringSize(size, TEXT_DEFAULT_SIZE); break;
        case 7: oracleType = SQLT_STR; elementSize = 21; break;
        default:
            ZTRACE(0) << "[bindParamCreation] unknown parameter type";
            return 0;
    }
    try {
        p.reinit(name ? name : "", oracleType, elementSize, count, static_cast<char*>(buffer));
    } catch (const ParameterException&) {
        return 0;
    }
    return 1;
}

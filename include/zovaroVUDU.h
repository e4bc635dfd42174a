// The procedural interface: connections, cursors and bind statements as
// integer handles, with their execution reports and error getters.
#ifndef BRINDEL_ZOVAROVUDU_H
#define BRINDEL_ZOVAROVUDU_H

// Execution report: the caller allocates it and passes it by pointer (null
// means "report nothing"); the library writes into it and never keeps it.
struct _execInfo {
    int nbImpacted;       // rows processed by the execution
    int nbRowErrors;      // rows in error; a large-object call counts its failure here
    int nbResults;        // values returned into RETURNING arrays
    int code;             // system error code of the last error (large-object calls)
    char msg[512];        // system error text, NUL-terminated
    int nativCode;        // Oracle error code of the last error (large-object calls)
    char nativMsg[512];   // Oracle error text, NUL-terminated
};

#endif

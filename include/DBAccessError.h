// The bulk loader's error ring: every loader function records its failure
// here (the loader writes no trace lines) and the Tcl front end hands the
// records to the script.  The ring keeps the last eight records.
#ifndef QUORVAN_DBACCESSERROR_H
#define QUORVAN_DBACCESSERROR_H

// One recorded failure.
struct DescError {
    char moduleName[33];   // source path of the reporting module, cut to 32
    int line;              // source line of the report
    char message[257];     // the formatted message, cut to 256
};

// Records a failure whose message is format with each "%s" replaced by the
// next of the nbArgs texts.  Answers the number of errors recorded since the
// last getErrors (at least 1); -2, recording nothing, for a null module,
// format or argument text (or null args with nbArgs above 0).
int createError(const char* moduleName, int line, const char* format, int nbArgs,
                const char** args);
// createError without the checks of its own arguments.
int recordError(const char* moduleName, int line, const char* format, int nbArgs,
                const char** args);
// The length of the message once every "%s" of format is replaced by its
// argument; 0, or -2 at the first null argument.
int getSizeMessage(const char* format, int nbArgs, const char** args, int& size);
// Hands out the kept records, oldest first, and empties the ring: count is
// their number and array, when count is above 0, a malloc'ed array that the
// caller frees.  0, or -1 when the array cannot be allocated.
int getErrors(int& count, DescError*& array);

// createError with its texts given directly.
template <typename... Texts>
int reportError(const char* moduleName, int line, const char* format, Texts... texts) {
    const char* args[] = {texts..., nullptr};
    return createError(moduleName, line, format, static_cast<int>(sizeof...(texts)), args);
}

#endif

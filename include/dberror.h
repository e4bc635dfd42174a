// Error record of a connection (or of the process, for failed connects) and
// the translation of Oracle error codes into the system's own codes.
#ifndef BRINDEL_DBERROR_H
#define BRINDEL_DBERROR_H

#include <mutex>

class Connexion;

// A connection's record is read by the error getters of any thread while a
// call on the connection writes it.  Each whole write (checkerr, or setters
// under a Hold) and each reader's copy (getLastError, getNativLastError,
// getErrorInfo, the copy of a record) holds the record's own lock, so a
// reader sees the record as it was before or after a write, and waits for
// that write only, never for the call.  The lock guards nothing else, and no
// other lock of the library is taken while it is held.
class DbError {
public:
    // Size of the two text areas (texts are cut to one byte less).
    static const int MESSAGE_SIZE = 1024;
    // The Oracle error text read from the client is at most this long, NUL included.
    static const int ORACLE_TEXT_SIZE = 512;
    // Sizes of the areas in which the detail strings of an application error
    // are parsed: table names are cut to 99 characters and field lists to 254,
    // so that readers of `getErrorInfo` can rely on buffers of these sizes.
    static const int TABLE_NAME_SIZE = 100;
    static const int FIELD_NAMES_SIZE = 255;

    explicit DbError(Connexion& owner);
    DbError(const DbError& other);
    DbError& operator=(const DbError& other);
    virtual ~DbError();

    // Checking a status: 1 when it counts as success, 0 otherwise.  The
    // three-argument form uses the owner connection's error handle.
    int checkerr(int status, int line, const char* file);
    int checkerr(int status, void* errhp, int line, const char* file);
    // Records an Oracle error that no client call answered (OCI_ERROR with
    // this code and text, as checkerr records the client's); answers 0.
    int setOracleError(int nativCode, const char* text, int line, const char* file);

    // The setters below take no lock: on a record that another thread may
    // read, a write made of them holds the record for its whole span.
    class Hold {
    public:
        explicit Hold(const DbError& record) : _guard(record._lock) {}

    private:
        std::lock_guard<std::mutex> _guard;
    };

    // Setting an error.
    int setError(char kind, int nativCode, const char* nativMessage);
    int setNativError(char kind, int nativCode, const char* nativMessage);
    int constructZUNError();
    int setZUNError(int code, const char* message);
    int setInternalError(int code, const char* message);
    int constructZUNErrorOracle();
    int traitTriggerError();
    int setErrorInfo(const char* table, const char* fields, const char* refTable,
                     const char* refFields);
    int freeErrorInfo();
    int resetError();
    void setFileName(const char* fileName);

    // Reading.  The text buffers need room for MESSAGE_SIZE bytes; those of
    // getErrorInfo for TABLE_NAME_SIZE (tables) and FIELD_NAMES_SIZE (fields).
    int getLastError(int* code, char* message);
    int getNativLastError(int* code, char* message);
    int getErrorInfo(char* table, char* fields, char* refTable, char* refFields);
    int getEngine();

    // Constraint members used by the translation table.  The buffers need
    // room for TABLE_NAME_SIZE (table, constraint) or FIELD_NAMES_SIZE bytes
    // (fields, field, column).
    int refConstraintInfoOracle(char* table, char* fields, char* refTable, char* refFields);
    int checkConstraintInfoOracle(char* table, char* field, char* constraint);
    int pkConstraintInfoOracle(char* table, char* fields);
    int recupInfo(char* query, char* table, char* fields);
    int nullConstraintInfoOracle(char* table, char* column);

    // Plain readers of the fields, for the thread whose call wrote them.
    Connexion& getConnexion() const { return *_connexion; }
    int getCode() const { return _code; }
    const char* getMessage() const { return _message; }
    int getKind() const { return _kind; }
    int getNativCode() const { return _nativCode; }
    const char* getNativMessage() const { return _nativMessage; }
    // Detail string 0 to 3 (table, fields, parent table, parent fields), or null.
    const char* getErrorInfoString(int i) const { return (i >= 0 && i < 4) ? _errorInfo[i] : nullptr; }
    int getLine() const { return _line; }
    void setLine(int line) { _line = line; }
    const char* getFileName() const { return _fileName; }
    int getStatus() const { return _status; }

    // The owner connection.  Held by address so that an assignment can make
    // the target a copy of the source, owner included.
    Connexion* _connexion;
    int _code;
    char _message[MESSAGE_SIZE];
    signed char _kind;
    int _nativCode;
    char _nativMessage[MESSAGE_SIZE];
    char* _errorInfo[4];
    int _line;
    char* _fileName;
    int _status;

private:
    void copyFrom(const DbError& other);
    // The end of a check, under the record's lock: the status, an error
    // (result 0) with its code and text, and in every case the place of the
    // check; answers result.
    int record(int status, int result, int nativCode, const char* text, int line, const char* file);

    mutable std::mutex _lock;
};

#endif

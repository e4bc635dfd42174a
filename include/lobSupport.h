// Large-object fields: one LOB cell, addressed by table, LOB column and key,
// whose content is moved between the database and a caller's buffer or a
// file.  The object does no locking: its callers hold the connection's lock.
// It may outlive its connection: it is the connection's dependent, and lets
// go of its handles and of the connection when the connection is destroyed.
#ifndef BRINDEL_LOBSUPPORT_H
#define BRINDEL_LOBSUPPORT_H

#include <string>

#include <oci.h>

#include "Connexion.h"
#include "zovaroVUDU.h"

// Size of each piece moved between a file and the database.
#define LOB_BUF_SIZE 16384

class lobField : public ConnexionDependent {
public:
    // Names are pasted into the locating SELECT as given (no quoting).
    lobField(const char* table, const char* column);
    virtual ~lobField();
    lobField(const lobField&) = delete;
    lobField& operator=(const lobField&) = delete;

    // Oracle external type of the locator define.
    virtual int lobType() = 0;
    // SQL text of an empty LOB of the kind.
    virtual const char* lobEmpty() = 0;

    // Where the content comes from or goes to; neither checks its argument.
    bool attachWithBuffer(void* buffer, unsigned size);
    bool attachWithFile(const std::string& path);

    // Fetch a locator for the row whose keyColumn equals keyValue, pasted
    // as given (a text value carries its own quotes); for writing, the row
    // is locked with FOR UPDATE.  Every `info` may be null.
    bool locateForWrite(Connexion* connexion, const char* keyColumn, const char* keyValue,
                        _execInfo* info);
    bool locateForRead(Connexion* connexion, const char* keyColumn, const char* keyValue,
                       _execInfo* info);
    // Replace the LOB's content by the attachment's.
    bool writeToDB(_execInfo* info);
    // Copy the LOB's content into the attachment (a buffer is zero-filled
    // first and gets at most its size).
    bool loadFromDB(_execInfo* info);

    bool readSize(unsigned& length);
    bool trimLOB(unsigned length);

    void initError(_execInfo* info);
    // Counts one failed row and copies the connection's error record.
    void retreiveError(_execInfo* info);
    // Frees the locator and the statement handle.
    void clean();

    // The connection's destruction: the handles are freed and the
    // connection forgotten, so every later use fails.
    void react(Connexion* connexion, void* event) override;

    // ---- data --------------------------------------------------------------
    std::string tableName;
    std::string columnName;
    Connexion* connection;     // of the last location, not owned; null once destroyed
    bool located;
    bool locatedForWrite;
    int attachMode;            // 0 nothing, 1 buffer, 2 file
    void* attachedBuffer;      // not owned
    unsigned attachedSize;     // buffer size; the LOB's length after a write
    std::string attachedFile;
    OCILobLocator* locator;    // owned
    OCIStmt* stmthp;           // owned: the locating SELECT
    OCIDefine* defnp;          // belongs to stmthp

private:
    bool locate(bool forWrite, Connexion* connexion, const char* keyColumn,
                const char* keyValue, _execInfo* info);
    // The handles were made in the connection's current session (they died
    // with an ended one and must not be used or freed then).
    bool handlesCurrent() const;
    // Makes `c` the connection, followed as its dependent.
    void follow(Connexion* c);
    // The pieces of a file transfer; false on failure, `oracleFailure` set
    // when the failure is a checked Oracle call.
    bool writeFile(bool& oracleFailure);
    bool readFile(unsigned length, bool& oracleFailure);

    unsigned long _session;    // connection's session serial at the location
};

class clobField : public lobField {
public:
    clobField(const char* table, const char* column) : lobField(table, column) {}
    int lobType() override { return SQLT_CLOB; }
    const char* lobEmpty() override { return "EMPTY_CLOB()"; }
};

class blobField : public lobField {
public:
    blobField(const char* table, const char* column) : lobField(table, column) {}
    int lobType() override { return SQLT_BLOB; }
    const char* lobEmpty() override { return "EMPTY_BLOB()"; }
};

#endif

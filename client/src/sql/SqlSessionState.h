// The state of one SqlSession, shared by the translator, the registered SQL
// functions, the sequences and the error mapping.
#ifndef OCILITE_SQLSESSIONSTATE_H
#define OCILITE_SQLSESSIONSTATE_H

#include "OraDate.h"
#include "SqlTranslator.h"

#include <sqlite3.h>

#include <string>
#include <unordered_map>

namespace ocilite {
// Internals of the SQL translator.
namespace sqlx {

// A sequence value: Oracle's sequences reach 28 digits, past 64 bits.
using SeqValue = __int128;

// The decimal text of a sequence value.
std::string sequenceText(SeqValue v);

struct SessionState {
    sqlite3* db = nullptr;
    std::string dbPath;
    int sid = 0;
    std::string user;  // upper-cased

    DateFormat nls;    // NLS_DATE_FORMAT, compiled

    // The last format models that TO_DATE and TO_CHAR compiled, so that a
    // query applying one model to every row compiles it once.
    std::string toDateModel, toCharModel;
    DateFormat toDateFmt, toCharFmt;
    bool toDateOk = false, toCharOk = false;

    // Sequences: their own database beside the main one, opened at first use.
    sqlite3* seqDb = nullptr;
    sqlite3_stmt* seqBegin = nullptr;
    sqlite3_stmt* seqSelect = nullptr;
    sqlite3_stmt* seqUpdate = nullptr;
    sqlite3_stmt* seqCommit = nullptr;
    sqlite3_stmt* seqRollback = nullptr;
    std::unordered_map<std::string, SeqValue> currVals;  // CURRVAL of this session

    std::string scratch;  // reused result buffer of the SQL functions

    SessionState();
    ~SessionState();

    // Reads a DATE from text as Oracle's implicit conversion does: a stored
    // date as it is, any other text by the session's NLS_DATE_FORMAT.
    bool textToDate(const char* s, size_t n, OraDateTime& dt, OraError& err) const;

    bool openSequences(OraError& err);
    bool nextVal(const std::string& name, SeqValue& value, OraError& err);
    bool currVal(const std::string& name, SeqValue& value, OraError& err) const;
    bool createSequence(const std::vector<std::string>& args, OraError& err);
    bool dropSequence(const std::string& name, OraError& err);

    // Stored functions that return a sequence's next value, kept beside the
    // sequences (shared by every session of the database).
    bool createFunction(const std::vector<std::string>& args, OraError& err);
    bool dropFunction(const std::string& name, OraError& err);
    bool functionSequence(const std::string& name, std::string& sequence);
};

// Registers the Oracle functions on `db`; they reach `state` as user data.
void registerOracleFunctions(sqlite3* db, SessionState* state);

// Which session owns each SQLite connection, for the user named in error texts.
void registerSessionDb(sqlite3* db, const SessionState* state);
void unregisterSessionDb(sqlite3* db);

}  // namespace sqlx
}  // namespace ocilite

#endif

// Oracle sequences: their database beside the main one, NEXTVAL, CURRVAL, CREATE, DROP, stored functions.
//
// Sequence values are never rolled back and are shared by every session and
// process that uses the same database, so they live in a database file of
// their own beside the main one ("<db>-seq"), reached through a connection of
// the session's own.  Each NEXTVAL is one short write transaction there: a
// roll-back of the session's main connection cannot undo it, and a session
// that holds the main database's write lock never waits for itself.
// Values are kept as their exact decimal digits (up to 28, as Oracle's).
#include "Messages.h"
#include "SqlSessionState.h"

#include <cstdlib>
#include <cstring>

namespace ocilite {
namespace sqlx {

namespace {

const char* kSchema =
    "CREATE TABLE IF NOT EXISTS ocilite_sequences("
    " name TEXT PRIMARY KEY,"
    " last_value TEXT,"             // the last value handed out, NULL before the first
    " start_value TEXT NOT NULL,"
    " increment_by TEXT NOT NULL,"
    " min_value TEXT NOT NULL,"
    " max_value TEXT NOT NULL,"
    " cycle_flag INTEGER NOT NULL,"
    " cache_size INTEGER NOT NULL);"
    "CREATE TABLE IF NOT EXISTS ocilite_functions("
    " name TEXT PRIMARY KEY,"
    " sequence TEXT NOT NULL)";     // the function returns this sequence's NEXTVAL

// Files made before values passed 64 bits declared them INTEGER, whose
// affinity would turn digits past 64 bits into an approximate REAL: their
// values move into TEXT columns, once, by whichever session comes first.
const char* kOldSchema =
    "SELECT 1 FROM pragma_table_info('ocilite_sequences') WHERE name = 'last_value' AND type = 'INTEGER'";
const char* kMigration =
    "CREATE TABLE ocilite_sequences_text(name TEXT PRIMARY KEY, last_value TEXT, start_value TEXT NOT NULL,"
    " increment_by TEXT NOT NULL, min_value TEXT NOT NULL, max_value TEXT NOT NULL,"
    " cycle_flag INTEGER NOT NULL, cache_size INTEGER NOT NULL);"
    "INSERT INTO ocilite_sequences_text SELECT name, CAST(last_value AS TEXT), CAST(start_value AS TEXT),"
    " CAST(increment_by AS TEXT), CAST(min_value AS TEXT), CAST(max_value AS TEXT), cycle_flag, cache_size"
    " FROM ocilite_sequences;"
    "DROP TABLE ocilite_sequences;"
    "ALTER TABLE ocilite_sequences_text RENAME TO ocilite_sequences";

bool hasOldSchema(sqlite3* db) {
    sqlite3_stmt* q = nullptr;
    bool old = sqlite3_prepare_v2(db, kOldSchema, -1, &q, nullptr) == SQLITE_OK && sqlite3_step(q) == SQLITE_ROW;
    sqlite3_finalize(q);
    return old;
}

int migrate(sqlite3* db) {
    if (!hasOldSchema(db)) return SQLITE_OK;
    int rc = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return rc;
    if (hasOldSchema(db)) rc = sqlite3_exec(db, kMigration, nullptr, nullptr, nullptr);
    return sqlite3_exec(db, rc == SQLITE_OK ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr) == SQLITE_OK ? rc
                                                                                                      : SQLITE_ERROR;
}

const int kMaxDigits = 28;

// 10^28 - 1 and -(10^27 - 1): Oracle's default limits of an ascending and a
// descending sequence.
SeqValue nines(int digits) {
    SeqValue v = 0;
    for (int i = 0; i < digits; ++i) v = v * 10 + 9;
    return v;
}

// A sequence option or stored value: an optional sign and 1 to 28 digits.
bool parseValue(const char* p, size_t n, SeqValue& v) {
    bool neg = false;
    if (n && (*p == '-' || *p == '+')) {
        neg = *p == '-';
        ++p;
        --n;
    }
    while (n > 1 && *p == '0') {
        ++p;
        --n;
    }
    if (n == 0 || n > static_cast<size_t>(kMaxDigits)) return false;
    v = 0;
    for (size_t i = 0; i < n; ++i) {
        if (p[i] < '0' || p[i] > '9') return false;
        v = v * 10 + (p[i] - '0');
    }
    if (neg) v = -v;
    return true;
}

bool parseValue(const std::string& s, SeqValue& v) { return parseValue(s.data(), s.size(), v); }

SeqValue columnValue(sqlite3_stmt* st, int col) {
    SeqValue v = 0;
    const char* p = reinterpret_cast<const char*>(sqlite3_column_text(st, col));
    if (p) parseValue(p, static_cast<size_t>(sqlite3_column_bytes(st, col)), v);
    return v;
}

void bindValue(sqlite3_stmt* st, int idx, SeqValue v) {
    std::string t = sequenceText(v);
    sqlite3_bind_text(st, idx, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
}

// Where the sequences of the database `dbPath` live.
std::string sequencePath(const std::string& dbPath, bool& uri) {
    uri = false;
    if (dbPath.empty() || dbPath == ":memory:") return ":memory:";
    if (dbPath.compare(0, 5, "file:") == 0) {
        uri = true;
        size_t q = dbPath.find('?');
        if (q == std::string::npos) return dbPath + "-seq";
        return dbPath.substr(0, q) + "-seq" + dbPath.substr(q);
    }
    return dbPath + "-seq";
}

// ORA-00600 for a failure of the sequence database that Oracle has no error for.
OraError seqInternalError(const char* what) {
    return makeOraError(600, std::string("ORA-00600: internal error code, arguments: [sequence], [") + what + "]");
}

OraError seqDbError(sqlite3* db, int rc) {
    if ((rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED)
        return oraError(54);
    return seqInternalError(sqlite3_errmsg(db));
}


// Whether `sql` (one parameter, the name) finds a row on `db`.
bool found(sqlite3* db, const char* sql, const std::string& name) {
    if (db == nullptr) return false;
    sqlite3_stmt* st = nullptr;
    bool row = false;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK) {
        sqlite3_bind_text(st, 1, name.c_str(), -1, SQLITE_STATIC);
        row = sqlite3_step(st) == SQLITE_ROW;
    }
    sqlite3_finalize(st);
    return row;
}

// Tables and views share their namespace with sequences and functions.
bool isTableName(sqlite3* db, const std::string& name) {
    return found(db, "SELECT 1 FROM sqlite_master WHERE upper(name) = upper(?1) AND type IN ('table','view')", name);
}

// Runs `sql` (a DELETE of one parameter, the name) on `db`; false with err
// set when it fails, or with `missing` when it removed no row.
bool removeNamed(sqlite3* db, const char* sql, const std::string& name, const OraError& missing,
                 OraError& err) {
    sqlite3_stmt* del = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &del, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_bind_text(del, 1, name.c_str(), -1, SQLITE_STATIC);
        rc = sqlite3_step(del);
    }
    sqlite3_finalize(del);
    if (rc != SQLITE_DONE) {
        err = seqDbError(db, rc);
        return false;
    }
    if (sqlite3_changes(db) == 0) {
        err = missing;
        return false;
    }
    return true;
}

}  // namespace

std::string sequenceText(SeqValue v) {
    char b[48];
    char* e = b + sizeof b;
    char* p = e;
    const bool neg = v < 0;
    unsigned __int128 u = neg ? -static_cast<unsigned __int128>(v) : static_cast<unsigned __int128>(v);
    do {
        *--p = static_cast<char>('0' + static_cast<int>(u % 10));
        u /= 10;
    } while (u);
    if (neg) *--p = '-';
    return std::string(p, e);
}

bool SessionState::openSequences(OraError& err) {
    if (seqDb != nullptr) return true;
    bool uri;
    std::string path = sequencePath(dbPath, uri);
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX |
                (uri ? SQLITE_OPEN_URI : 0);
    sqlite3* db2 = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &db2, flags, nullptr);
    if (rc != SQLITE_OK) {
        err = seqInternalError(db2 ? sqlite3_errmsg(db2) : "cannot open");
        sqlite3_close(db2);
        return false;
    }
    sqlite3_busy_timeout(db2, 10000);
    sqlite3_exec(db2, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    sqlite3_exec(db2, synchronousPragma(), nullptr, nullptr, nullptr);
    rc = sqlite3_exec(db2, kSchema, nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) rc = migrate(db2);
    if (rc == SQLITE_OK) rc = sqlite3_prepare_v2(db2, "BEGIN IMMEDIATE", -1, &seqBegin, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_prepare_v2(db2,
                                "SELECT last_value, start_value, increment_by, min_value, "
                                "max_value, cycle_flag FROM ocilite_sequences WHERE name = ?1",
                                -1, &seqSelect, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_prepare_v2(db2, "UPDATE ocilite_sequences SET last_value = ?2 WHERE name = ?1",
                                -1, &seqUpdate, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_prepare_v2(db2, "COMMIT", -1, &seqCommit, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_prepare_v2(db2, "ROLLBACK", -1, &seqRollback, nullptr);
    if (rc != SQLITE_OK) {
        err = seqDbError(db2, rc);
        sqlite3_finalize(seqBegin);
        sqlite3_finalize(seqSelect);
        sqlite3_finalize(seqUpdate);
        sqlite3_finalize(seqCommit);
        sqlite3_finalize(seqRollback);
        seqBegin = seqSelect = seqUpdate = seqCommit = seqRollback = nullptr;
        sqlite3_close(db2);
        return false;
    }
    seqDb = db2;
    return true;
}

bool SessionState::nextVal(const std::string& name, SeqValue& value, OraError& err) {
    if (!openSequences(err)) return false;
    int rc = sqlite3_step(seqBegin);
    sqlite3_reset(seqBegin);
    if (rc != SQLITE_DONE) {
        err = seqDbError(seqDb, rc);
        return false;
    }
    auto abort = [this]() {
        sqlite3_reset(seqSelect);
        sqlite3_step(seqRollback);
        sqlite3_reset(seqRollback);
        return false;
    };
    sqlite3_bind_text(seqSelect, 1, name.data(), static_cast<int>(name.size()), SQLITE_STATIC);
    rc = sqlite3_step(seqSelect);
    if (rc != SQLITE_ROW) {
        err = rc == SQLITE_DONE ? oraError(msg::kNoSuchSequence) : seqDbError(seqDb, rc);
        return abort();
    }
    const bool first = sqlite3_column_type(seqSelect, 0) == SQLITE_NULL;
    const SeqValue last = columnValue(seqSelect, 0);
    const SeqValue start = columnValue(seqSelect, 1);
    const SeqValue inc = columnValue(seqSelect, 2);
    const SeqValue minv = columnValue(seqSelect, 3);
    const SeqValue maxv = columnValue(seqSelect, 4);
    const bool cycle = sqlite3_column_int(seqSelect, 5) != 0;
    sqlite3_reset(seqSelect);
    // 28 digits each: the sum cannot overflow
    SeqValue next = first ? start : last + inc;
    if (!first && (next > maxv || next < minv)) {
        if (!cycle) {
            err = makeOraError(8004, "ORA-08004: sequence " + name + ".NEXTVAL " +
                                         (inc > 0 ? "exceeds MAXVALUE" : "goes below MINVALUE") +
                                         " and cannot be instantiated");
            return abort();
        }
        next = inc > 0 ? minv : maxv;
    }
    sqlite3_bind_text(seqUpdate, 1, name.data(), static_cast<int>(name.size()), SQLITE_STATIC);
    bindValue(seqUpdate, 2, next);
    rc = sqlite3_step(seqUpdate);
    sqlite3_reset(seqUpdate);
    if (rc != SQLITE_DONE) {
        err = seqDbError(seqDb, rc);
        return abort();
    }
    rc = sqlite3_step(seqCommit);
    sqlite3_reset(seqCommit);
    if (rc != SQLITE_DONE) {
        err = seqDbError(seqDb, rc);
        return abort();
    }
    currVals[name] = next;
    value = next;
    return true;
}

bool SessionState::currVal(const std::string& name, SeqValue& value, OraError& err) const {
    auto it = currVals.find(name);
    if (it != currVals.end()) {
        value = it->second;
        return true;
    }
    // Tell an unknown sequence from one not used yet in this session.
    OraError ignored;
    if (!const_cast<SessionState*>(this)->openSequences(ignored)) {
        err = ignored;
        return false;
    }
    sqlite3_bind_text(seqSelect, 1, name.data(), static_cast<int>(name.size()), SQLITE_STATIC);
    int rc = sqlite3_step(seqSelect);
    sqlite3_reset(seqSelect);
    if (rc == SQLITE_ROW)
        err = makeOraError(8002, "ORA-08002: sequence " + name +
                                     ".CURRVAL is not yet defined in this session");
    else
        err = rc == SQLITE_DONE ? oraError(msg::kNoSuchSequence) : seqDbError(seqDb, rc);
    return false;
}

// args: name, START WITH, INCREMENT BY, MINVALUE, MAXVALUE, CYCLE ("1"/"0"),
// CACHE; an empty text is the option's default.
bool SessionState::createSequence(const std::vector<std::string>& args, OraError& err) {
    if (args.size() < 7) {
        err = oraError(900);
        return false;
    }
    const std::string& name = args[0];
    auto tooLarge = [&err](const char* what) {
        err = makeOraError(4003, std::string("ORA-04003: sequence parameter ") + what +
                                     " exceeds maximum size allowed (28 digits)");
        return false;
    };
    SeqValue inc = 1, start, minv, maxv;
    long long cache = 20;
    if (!args[2].empty() && !parseValue(args[2], inc)) return tooLarge("INCREMENT");
    if (inc == 0) {
        err = makeOraError(4002, "ORA-04002: INCREMENT must be a non-zero integer");
        return false;
    }
    // Oracle's defaults: ascending 1 .. 10^28-1, descending -10^27+1 .. -1
    minv = inc > 0 ? 1 : -nines(kMaxDigits - 1);
    maxv = inc > 0 ? nines(kMaxDigits) : -1;
    if (!args[3].empty() && !parseValue(args[3], minv)) return tooLarge("MINVALUE");
    if (!args[4].empty() && !parseValue(args[4], maxv)) return tooLarge("MAXVALUE");
    start = inc > 0 ? minv : maxv;
    if (!args[1].empty() && !parseValue(args[1], start)) return tooLarge("START WITH");
    if (!args[6].empty()) {
        char* end = nullptr;
        cache = std::strtoll(args[6].c_str(), &end, 10);
        if (*end) cache = 20;
    }
    if (minv >= maxv) {
        err = makeOraError(4004, "ORA-04004: MINVALUE must be less than MAXVALUE");
        return false;
    }
    if (start < minv) {
        err = makeOraError(4006, "ORA-04006: START WITH cannot be less than MINVALUE");
        return false;
    }
    if (start > maxv) {
        err = makeOraError(4008, "ORA-04008: START WITH cannot be more than MAXVALUE");
        return false;
    }
    if (isTableName(db, name)) {
        err = oraError(msg::kNameInUse);
        return false;
    }
    if (!openSequences(err)) return false;
    if (found(seqDb, "SELECT 1 FROM ocilite_functions WHERE name = ?1", name)) {
        err = oraError(msg::kNameInUse);
        return false;
    }
    sqlite3_stmt* ins = nullptr;
    int rc = sqlite3_prepare_v2(seqDb,
                                "INSERT INTO ocilite_sequences(name, last_value, start_value, "
                                "increment_by, min_value, max_value, cycle_flag, cache_size) "
                                "VALUES (?1, NULL, ?2, ?3, ?4, ?5, ?6, ?7)",
                                -1, &ins, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_bind_text(ins, 1, name.c_str(), -1, SQLITE_STATIC);
        bindValue(ins, 2, start);
        bindValue(ins, 3, inc);
        bindValue(ins, 4, minv);
        bindValue(ins, 5, maxv);
        sqlite3_bind_int(ins, 6, args[5] == "1" ? 1 : 0);
        sqlite3_bind_int64(ins, 7, cache);
        rc = sqlite3_step(ins);
    }
    sqlite3_finalize(ins);
    if (rc == SQLITE_DONE) return true;
    if ((rc & 0xff) == SQLITE_CONSTRAINT)
        err = oraError(msg::kNameInUse);
    else
        err = seqDbError(seqDb, rc);
    return false;
}

bool SessionState::dropSequence(const std::string& name, OraError& err) {
    if (!openSequences(err) ||
        !removeNamed(seqDb, "DELETE FROM ocilite_sequences WHERE name = ?1", name, oraError(msg::kNoSuchSequence), err))
        return false;
    currVals.erase(name);
    return true;
}

// args: name, sequence, "1" to replace a function of that name.
bool SessionState::createFunction(const std::vector<std::string>& args, OraError& err) {
    const std::string& name = args.at(0);
    const bool replace = args.at(2) == "1";
    if (isTableName(db, name)) {
        err = oraError(msg::kNameInUse);
        return false;
    }
    if (!openSequences(err)) return false;
    if (found(seqDb, "SELECT 1 FROM ocilite_sequences WHERE name = ?1", name) ||
        (!replace && found(seqDb, "SELECT 1 FROM ocilite_functions WHERE name = ?1", name))) {
        err = oraError(msg::kNameInUse);
        return false;
    }
    sqlite3_stmt* ins = nullptr;
    int rc = sqlite3_prepare_v2(seqDb, "INSERT OR REPLACE INTO ocilite_functions(name, sequence) VALUES (?1, ?2)",
                                -1, &ins, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_bind_text(ins, 1, name.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_text(ins, 2, args.at(1).c_str(), -1, SQLITE_STATIC);
        rc = sqlite3_step(ins);
    }
    sqlite3_finalize(ins);
    if (rc == SQLITE_DONE) return true;
    err = seqDbError(seqDb, rc);
    return false;
}

bool SessionState::dropFunction(const std::string& name, OraError& err) {
    return openSequences(err) &&
           removeNamed(seqDb, "DELETE FROM ocilite_functions WHERE name = ?1", name,
                       makeOraError(4043, "ORA-04043: object " + name + " does not exist"), err);
}

bool SessionState::functionSequence(const std::string& name, std::string& sequence) {
    OraError ignored;
    if (!openSequences(ignored)) return false;
    sqlite3_stmt* q = nullptr;
    bool ok = false;
    if (sqlite3_prepare_v2(seqDb, "SELECT sequence FROM ocilite_functions WHERE name = ?1", -1, &q, nullptr) ==
        SQLITE_OK) {
        sqlite3_bind_text(q, 1, name.c_str(), -1, SQLITE_STATIC);
        if (sqlite3_step(q) == SQLITE_ROW) {
            sequence = reinterpret_cast<const char*>(sqlite3_column_text(q, 0));
            ok = true;
        }
    }
    sqlite3_finalize(q);
    return ok;
}

}  // namespace sqlx
}  // namespace ocilite

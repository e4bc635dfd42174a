// The Oracle errors that several parts of the SQL translator raise, each text written once.
#ifndef OCILITE_SQLORAERRORS_H
#define OCILITE_SQLORAERRORS_H

#include "SqlSessionState.h"

namespace ocilite {
namespace sqlx {

inline OraError invalidSqlStatement() { return makeOraError(900, "ORA-00900: invalid SQL statement"); }
inline OraError invalidTableName() { return makeOraError(903, "ORA-00903: invalid table name"); }
inline OraError invalidOption() { return makeOraError(922, "ORA-00922: missing or invalid option"); }
inline OraError notProperlyEnded() { return makeOraError(933, "ORA-00933: SQL command not properly ended"); }
inline OraError noSuchSequence() { return makeOraError(2289, "ORA-02289: sequence does not exist"); }

}  // namespace sqlx
}  // namespace ocilite

#endif

// Exceptions: their constructors, which also fill the error record a failure is reported in.
#include "Exception.h"

#include "dberror.h"

SimpleException::SimpleException(int line, const std::string& file, int code, const char* message)
    : _fileName(file), _line(line), _code(code), _message(message ? message : "") {}

SgbdException::SgbdException(DbError* record, int line, std::string file, int code,
                             const char* message, int nativCode, const char* nativMessage)
    : SimpleException(line, file, code, message), _dbError(record) {
    if (record == nullptr) return;
    DbError::Hold hold(*record);
    record->setInternalError(code, message);
    if (nativCode != -1) record->setNativError(3, nativCode, nativMessage);
}

ConnexionException::ConnexionException(DbError* record, int line, std::string file, int code,
                                       const char* message, int nativCode,
                                       const char* nativMessage)
    : SgbdException(record, line, std::move(file), code, message, nativCode, nativMessage) {}

CursorException::CursorException(DbError* record, int line, std::string file, int code,
                                 const char* message)
    : SgbdException(record, line, std::move(file), code, message, -1, nullptr) {}

ParameterException::ParameterException(int line, const std::string& file, int code,
                                       const char* message)
    : SimpleException(line, file, code, message) {}

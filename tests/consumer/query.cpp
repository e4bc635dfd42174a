// Logs on, writes a row and reads the table back.   query [connect-string]
#include <cstdio>
#include <memory>

#include "Connexion.h"
#include "CursorSGBD.h"
#include "Exception.h"
#include "OraLib.h"
#include "Statement.h"

static int fail(const DbError& e) {  // system code and text, Oracle text
    std::fprintf(stderr, "error %d: %s %s\n", e._code, e._message, e._nativMessage);
    return 1;
}

int main(int argc, char** argv) {
    if (!OraLib::instance()->Load()) return 2;  // no libclntsh.so on the loader's path
    try {
        Connexion db(3, "scott", "tiger", argc > 1 ? argv[1] : "", "query", 1);
        Statement(db, "create table notes (id number, text varchar2(40))").execute();
        if (Statement(db, "insert into notes values (1, 'hello')").execute() != 1)
            return fail(*db._dbError);
        std::unique_ptr<CursorSGBD> cursor(db.newCursor_m());
        if (!cursor || cursor->open_m("select id, text from notes order by id") != 1)
            return fail(*db._dbError);
        for (; cursor->hasValue() == 1; cursor->nextRow()) {
            const char* text = cursor->getValue(1, nullptr);  // null for NULL
            std::printf("%s %s\n", cursor->getValue(0, nullptr), text ? text : "NULL");
        }
    } catch (const ConnexionException&) {  // the failed logon is in globalDbError
        return fail(globalDbError);
    }
    return 0;
}

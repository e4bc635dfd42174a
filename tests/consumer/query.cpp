// Logs on, writes a row and reads the table back.   query [connect-string]
#include <cstdio>
#include <memory>

#include <brindel/Connexion.h>
#include <brindel/CursorSGBD.h>
#include <brindel/Exception.h>
#include <brindel/OraLib.h>
#include <brindel/Statement.h>

static int fail(const DbError& e) {  // system code and text, Oracle text
    std::fprintf(stderr, "error %d: %s %s\n", e._code, e._message, e._nativMessage);
    return 1;
}

int main(int argc, char** argv) {
    OraLib* client = OraLib::instance();
    if (!client->Load()) {  // e.g. no libclntsh.so on the loader's path
        std::fprintf(stderr, "cannot load the Oracle client library: %s\n", client->loadError());
        return 2;
    }
    try {
        Connexion db(3, "scott", "tiger", argc > 1 ? argv[1] : "", "query", 1);
        Statement(db, "drop table notes").execute();  // an earlier run's, if any
        if (Statement(db, "create table notes (id number, text varchar2(40))").execute() != 1 ||
            Statement(db, "insert into notes values (1, 'hello')").execute() != 1)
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

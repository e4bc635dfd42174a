// Connects to a database through the class layer, writes rows with plain
// statements and reads them back through the array-fetch cursor.
//
//   example [connect-string [user [password]]]
//
// Without arguments the client's default database is used.
#include <cstdio>
#include <memory>

#include <brindel/Connexion.h>
#include <brindel/CursorSGBD.h>
#include <brindel/Exception.h>
#include <brindel/OraLib.h>
#include <brindel/Statement.h>

namespace {

int run(Connexion& connexion, const char* sql) {
    Statement statement(connexion, sql);
    int rows = 0;
    if (statement.execute(&rows) == 1) {
        std::printf("%-64s ok, %d row(s)\n", sql, rows);
        return 1;
    }
    std::printf("%-64s failed: %d %s\n", sql, connexion._dbError->_code,
                connexion._dbError->_nativMessage);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const char* connectString = argc > 1 ? argv[1] : "";
    const char* user = argc > 2 ? argv[2] : "scott";
    const char* password = argc > 3 ? argv[3] : "tiger";

    if (!OraLib::instance()->Load()) {
        std::fprintf(stderr, "cannot load the Oracle client library (libclntsh.so)\n");
        return 1;
    }

    std::unique_ptr<Connexion> connexion;
    try {
        connexion.reset(new Connexion(3, user, password, connectString, "example", 1));
    } catch (const ConnexionException&) {
        std::fprintf(stderr, "connection failed: %d %s (%d %s)\n", globalDbError._code,
                     globalDbError._message, globalDbError._nativCode,
                     globalDbError._nativMessage);
        return 1;
    }

    // Left over by an interrupted earlier run?
    Statement(*connexion, "drop table example_jobs").execute();

    const char* statements[] = {
        "create table example_jobs (id number, name varchar2(30), started date)",
        "insert into example_jobs values (1, 'main job', sysdate)",
        "insert into example_jobs values (2, 'nightly load', sysdate - 1)",
        "update example_jobs set name = 'main job done' where id = 1",
    };
    int status = 0;
    for (const char* sql : statements) {
        if (!run(*connexion, sql)) status = 1;
    }

    std::unique_ptr<CursorSGBD> cursor(connexion->newCursor_m());
    if (cursor && cursor->open_m("select id, name, started from example_jobs order by id") == 1) {
        int rows = 0;
        for (int more = cursor->hasValue(); more == 1 && cursor->hasValue() == 1;
             more = cursor->nextRow()) {
            std::printf("  row:");
            for (int col = 0; col < cursor->getNbCols(); ++col) {
                const char* value = cursor->getValue(col, nullptr);
                std::printf(" %s", value ? value : "NULL");
            }
            std::printf("\n");
            ++rows;
        }
        std::printf("%d row(s) read\n", rows);
    } else {
        std::printf("cursor failed: %d %s\n", connexion->_dbError->_code,
                    connexion->_dbError->_nativMessage);
        status = 1;
    }
    cursor.reset();

    if (!run(*connexion, "drop table example_jobs")) status = 1;
    return status;
}

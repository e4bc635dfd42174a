// Inserts rows through bound arrays, with the classes and with handles.   bind [connect-string]
#include <cstdio>
#include <cstring>

#include <brindel/BindedStatement.h>
#include <brindel/Connexion.h>
#include <brindel/Exception.h>
#include <brindel/Ligne.h>
#include <brindel/OraLib.h>
#include <brindel/krnlCrypt.h>
#include <brindel/zovaroVUDU.h>

struct Person {
    int id;
    const char* name;  // at most 40 bytes of UTF-8
};

// The classes: a BindParameter per placeholder holds a value per row.
static void insertWithClasses(Connexion& db, const Person* rows, int n) {
    BindParameter params[2];  // outlives the statement, which only borrows it
    params[0].reinit(":ID", SQLT_INT, sizeof(int), n);
    params[1].reinit(":NAME", SQLT_STR, 41, n);  // 40 bytes and the NUL
    for (int r = 0; r < n; ++r) {
        std::memcpy(params[0].getPtrValue(r), &rows[r].id, sizeof(int));
        std::snprintf(params[1].getPtrValue(r), 41, "%s", rows[r].name);
    }
    for (BindParameter& p : params) {
        p.setNbValues(n);
        p.fillInfos();  // rows 0 to n - 1 present
    }
    BindedStatement insert(db, "insert into people (id, name) values (:ID, :NAME)");
    insert._bindByName = 1;
    if (insert.openWithParams(2, params) != 1) {
        std::printf("classes: %s", db._dbError->_nativMessage);
        return;
    }
    insert.setIterExec(n);
    int impacted = 0, errors = 0;
    insert.stmtExecute(&impacted, &errors);  // goes on after each failing row
    std::printf("classes: %d row(s) inserted, %d failed\n", impacted, errors);
    for (int i = 0; i < errors; ++i) {
        int row, code, nativeCode;
        char text[DbError::MESSAGE_SIZE], nativeText[DbError::MESSAGE_SIZE];
        insert.getError(i, &row, &code, text, &nativeCode, nativeText);
        std::printf("  row %d: %s", row, nativeText);  // Oracle's text ends in a line feed
    }
}

// The handles: the library owns a value array per parameter; the caller
// writes row r of parameter p at values[p] + r x the parameter's size.
static void insertWithHandles(int cnx, const Person* rows, int n) {
    descParam types[] = {{1, 0, 0},    // type 1: int
                         {5, 41, 0}};  // type 5: text ending in a NUL, 41 bytes
    void** values = nullptr;
    const int stmt = iDeclareBindStmt(cnx, n, "insert into people (id, name) values (:1, :2)",
                                      2, types, &values);
    for (int r = 0; r < n && stmt != -1; ++r) {
        static_cast<int*>(values[0])[r] = rows[r].id;
        std::snprintf(static_cast<char*>(values[1]) + r * 41, 41, "%s", rows[r].name);
    }
    _execInfo info{};
    if (stmt == -1 || iExecBindStmt(stmt, n, &info) != 0) {  // failing rows do not fail it
        int code;
        char text[ERROR_TEXT_SIZE];
        iGetNativDBLastError(cnx, &code, text);
        std::printf("handles: %s", text);
    } else {
        std::printf("handles: %d row(s) inserted, %d failed\n", info.nbImpacted, info.nbRowErrors);
    }
    for (int i = 0; i < info.nbRowErrors; ++i) {
        int row, code, nativeCode;
        char text[ERROR_TEXT_SIZE], nativeText[ERROR_TEXT_SIZE];
        iGetBindError(stmt, i, &row, &code, text, &nativeCode, nativeText);
        std::printf("  row %d: %s", row, nativeText);
    }
    iCloseBindStmt(stmt);
}

int main(int argc, char** argv) {
    const char* database = argc > 1 ? argv[1] : "";
    if (iODBC_Init("", "", "") != 0) {  // opens the client for both layers
        std::fprintf(stderr, "cannot load the Oracle client library: %s\n",
                     OraLib::instance()->loadError());
        return 2;
    }
    try {
        Connexion db(3, "scott", "tiger", database, "bind", 1);
        Statement(db, "drop table people").execute();  // an earlier run's, if any
        Statement(db, "create table people (id number primary key, name varchar2(40))").execute();
        const Person rows[] = {{1, "Ada Lovelace"}, {1, "Emmy Noether"}, {2, "Софья Ковалевская"}};
        insertWithClasses(db, rows, 3);
    } catch (const ConnexionException&) {  // the failed logon is in globalDbError
        std::fprintf(stderr, "%s", globalDbError._nativMessage);
        return 1;
    }
    char password[50] = "tiger";
    krnlCryptString(password);  // the handles' connect takes it scrambled
    const int cnx = iConnectToDatabase(database, "scott", password, 1);
    if (cnx == -1) return 1;  // the reason is under handle -1
    const Person rows[] = {{3, "關孝和"}, {2, "Alan Turing"}, {4, "𠮷田光由"}};
    insertWithHandles(cnx, rows, 3);
    const int cursor = iDeclareCursor(cnx, "select id, name from people order by id");
    Ligne row;
    while (iCursorExecuteOrContinue(cursor, &row) == 0 && row.size() > 0)
        std::printf("%s %s\n", row(0), row(1));
    iDisconnectFromDatabase(cnx);
    return 0;
}

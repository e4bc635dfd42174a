// Shared by the tests of the procedural bind statements: a connection handle
// on a database holding the table P(ID number primary key, N number, S
// varchar2(30)) with the rows (1, 10, 'a'), (2, 20, 'b'), (3, 20, 'c').
#ifndef TESTS_PROCEDURAL_BIND_SUPPORT_H
#define TESTS_PROCEDURAL_BIND_SUPPORT_H

#include <string>

#include "procedural_support.h"

namespace proceduraltest {

class ProceduralBind : public Procedural {
protected:
    void SetUp() override {
        Procedural::SetUp();
        h = open();
        ASSERT_GE(h, 0);
        ASSERT_EQ(0, iExecuteSQLStatement(
                         h, "create table p (id number primary key, n number, s varchar2(30))",
                         nullptr));
        for (const char* row : {"1, 10, 'a'", "2, 20, 'b'", "3, 20, 'c'"})
            ASSERT_EQ(0, iExecuteSQLStatement(
                             h, (std::string("insert into p values (") + row + ")").c_str(),
                             nullptr));
    }

    static void expectCounters(const _execInfo& info, int impacted, int errors, int results) {
        EXPECT_EQ(impacted, info.nbImpacted);
        EXPECT_EQ(errors, info.nbRowErrors);
        EXPECT_EQ(results, info.nbResults);
    }

    // The row error at index as "row code native", or "-1" when refused.
    static std::string bindError(int stmt, int index) {
        int row = -7, code = -7, native = -7;
        char text[1024] = "", nativeText[1024] = "";
        if (iGetBindError(stmt, index, &row, &code, text, &native, nativeText) != 0) return "-1";
        return std::to_string(row) + " " + std::to_string(code) + " " + std::to_string(native);
    }

    int h = -1;
};

}  // namespace proceduraltest

#endif

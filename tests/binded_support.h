// Shared by the tests of bound statements, RETURNING statements and cursors
// with parameters: parameter arrays prepared as the procedural layer
// prepares them, on a connection to a fresh database (the connection tests'
// fixture).
#ifndef TESTS_BINDED_SUPPORT_H
#define TESTS_BINDED_SUPPORT_H

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <ocilite.h>

#include "BindParameter.h"
#include "ConnexionFixture.h"

namespace bindtest {

using connexiontest::addressText;
using connexiontest::journalText;

// One text parameter: placeholder name, element size, capacity.
struct ParamSpec {
    std::string name;
    int size = 21;
    int capacity = 1;
    int scalarBind = 0;
    int isReturn = 0;
};

// An array of SQLT_STR parameters made as the procedural layer makes it:
// array new, reinit of each element, then per execution the values, the
// count and fillInfos.
class Params {
public:
    explicit Params(const std::vector<ParamSpec>& specs)
        : _n(static_cast<int>(specs.size())), _p(new BindParameter[specs.size()]) {
        for (int i = 0; i < _n; ++i) {
            const ParamSpec& s = specs[static_cast<size_t>(i)];
            _p[i].reinit(s.name, SQLT_STR, s.size, s.capacity);
            _p[i]._scalarBind = s.scalarBind;
            _p[i]._isReturn = s.isReturn;
        }
    }

    // The values of parameter i, one per row (null: NULL); sets its count.
    void fill(int i, const std::vector<const char*>& values) {
        BindParameter& p = _p[i];
        p.setNbValues(static_cast<int>(values.size()));
        for (size_t r = 0; r < values.size(); ++r)
            p.setValue(static_cast<int>(r), const_cast<char*>(values[r] ? values[r] : ""));
        p.fillInfos();
        for (size_t r = 0; r < values.size(); ++r)
            if (!values[r]) p._indp[r] = -1;
    }

    // The values a RETURNING parameter holds after an execution ("<null>"
    // for an element whose indicator says NULL).
    std::vector<std::string> returned(int i) const {
        BindParameter& p = _p[i];
        std::vector<std::string> out;
        for (int k = 0; k < p.getNbValues(); ++k) {
            if (k < p._nbInfos && p._indp[k] == -1) {
                out.push_back("<null>");
                continue;
            }
            const char* v = p.getPtrValue(k);
            out.push_back(v ? std::string(v, strnlen(v, static_cast<size_t>(p._size))) : "<none>");
        }
        return out;
    }

    BindParameter* get() const { return _p.get(); }
    BindParameter& operator[](int i) const { return _p[i]; }
    int count() const { return _n; }

private:
    int _n;
    std::unique_ptr<BindParameter[]> _p;
};

// A connection `c` to a fresh database whose first statement made the
// test's table.
class BindDb : public connexiontest::ConnectedFixture {
protected:
    explicit BindDb(std::string firstStatement) : ConnectedFixture(std::move(firstStatement)) {}

    void exec(const std::string& sql) {
        ASSERT_EQ(1, run(*c, sql)) << sql << ": " << c->_dbError->_nativMessage;
    }

    // Breaks the session as the server would, lets the next call find it
    // out, then logs on again at once: the dependents get both events.
    void breakAndReconnect() {
        ASSERT_GE(ocilite_break_connection(c->_svchp), 1);
        ASSERT_EQ(0, run(*c, "select 1 from dual"));
        ASSERT_EQ(0, c->_valid);
        c->_reconnectDelay = 0;
        ASSERT_EQ(1, c->reconnectWithTimeout());
        ASSERT_EQ(1, c->_valid);
    }
};

}  // namespace bindtest

#endif

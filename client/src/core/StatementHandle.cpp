// Statement handle objects: their end, the release of their SQLite statement,
// and the reading of an open cursor's rows into memory.  The entry points are
// in entry/Execute.cpp (prepare, execute), entry/Describe.cpp (select list)
// and entry/Fetch.cpp (fetch).
#include "StatementHandle.h"

#include "Session.h"

#include <cctype>

using namespace ocilite;

// ---- statement objects ----------------------------------------------------------

Stmt::~Stmt() {
    if (session) {
        std::lock_guard<std::recursive_mutex> l(session->mutex);
        statement::detach(*this);
    }
}


namespace ocilite {
namespace statement {

void finalizeVm(Stmt& st) {
    if (st.vm) sqlite3_finalize(st.vm);
    if (st.spareVm) sqlite3_finalize(st.spareVm);
    st.vm = st.spareVm = nullptr;
    st.vmSides.clear();
    st.spareSides.clear();
}

void detach(Stmt& st) {
    finalizeVm(st);
    st.lobRowid = false;
    st.cursor = Stmt::C_NONE;
    st.buffered.clear();
    st.buffered.shrink_to_fit();
    st.bufferedPos = 0;
    st.translated = false;
    st.trFailed = false;
    if (st.session) {
        st.session->stmts.erase(&st);
        if (st.session->pending.key == st.addr) st.session->pending = LiveSession::Pending();
    }
}


void buffer(Stmt& st) {
    if (st.cursor != Stmt::C_OPEN || !st.vm) return;
    int n = sqlite3_column_count(st.vm);
    std::vector<Cell> rows;
    int rc;
    while ((rc = sqlite3_step(st.vm)) == SQLITE_ROW) {
        size_t at = rows.size();
        rows.resize(at + static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) copyCell(st.vm, i, rows[at + static_cast<size_t>(i)]);
    }
    sqlite3_reset(st.vm);
    st.buffered.swap(rows);
    st.bufferedPos = 0;
    st.cursor = Stmt::C_BUFFERED;
}

}  // namespace statement
}  // namespace ocilite

std::string ocilite::upperCase(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

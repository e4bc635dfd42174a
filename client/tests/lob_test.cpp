// LOB locators: define into a locator, length, trim, writes and reads with
// 1-based offsets, in pieces, and the rules on locked rows.
#include "OciTest.h"

#include <chrono>
#include <cstring>
#include <vector>

using namespace ocitest;

namespace {

class Lobs : public SessionTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(open("l.db", {"create table docs(id number primary key, b blob, c clob)",
                                              "insert into docs values (1, empty_blob(), empty_clob())",
                                              "insert into docs values (2, NULL, NULL)"}));
        ASSERT_EQ(OCI_SUCCESS, OCIDescriptorAlloc(s.env, reinterpret_cast<void**>(&loc), OCI_DTYPE_LOB, 0, nullptr));
    }
    void TearDown() override {
        if (st) OCIHandleFree(st, OCI_HTYPE_STMT);
        OCIDescriptorFree(loc, OCI_DTYPE_LOB);
        SessionTest::TearDown();
    }
    // The system's location: SELECT col from docs where id=key [for update].
    sword locate(const std::string& col, int key, bool forUpdate, ub2 type = SQLT_BLOB, sb2* ind = nullptr) {
        if (st) OCIHandleFree(st, OCI_HTYPE_STMT);
        std::string sql = "SELECT " + col + " from docs where id=" + std::to_string(key) +
                          (forUpdate ? " for update" : "");
        st = s.prepare(sql);
        OCIDefine* d = nullptr;
        sword r = OCIDefineByPos(st, &d, s.err, 1, &loc, 0, type, ind, nullptr, nullptr, OCI_DEFAULT);
        if (r != OCI_SUCCESS) return r;
        return OCIStmtExecute(s.svc, st, s.err, 1, 0, nullptr, nullptr, OCI_DEFAULT);
    }
    ub4 length() {
        ub4 n = 12345;
        EXPECT_EQ(OCI_SUCCESS, OCILobGetLength(s.svc, s.err, loc, &n)) << errorText(s.err);
        return n;
    }
    OCIStmt* st = nullptr;
    OCILobLocator* loc = nullptr;
};

std::string pattern(size_t n) {
    std::string v(n, '\0');
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<char>((i * 7 + i / 256) & 0xff);
    return v;
}

}  // namespace

TEST_F(Lobs, WriteInPiecesAtOffsetsThenReadBack) {
    const std::string data = pattern(40000);
    ASSERT_EQ(OCI_SUCCESS, OCITransStart(s.svc, s.err, 60, OCI_TRANS_NEW));
    ASSERT_EQ(OCI_SUCCESS, locate("b", 1, true)) << errorText(s.err);
    ASSERT_EQ(OCI_SUCCESS, OCILobTrim(s.svc, s.err, loc, 0)) << errorText(s.err);
    for (ub4 off = 1; off <= data.size(); off += 16384) {
        ub4 n = static_cast<ub4>(std::min<size_t>(16384, data.size() - off + 1));
        ub4 amt = n;
        ASSERT_EQ(OCI_SUCCESS, OCILobWrite(s.svc, s.err, loc, &amt, off, const_cast<char*>(data.data() + off - 1), n,
                                           OCI_ONE_PIECE, nullptr, nullptr, 0, SQLCS_IMPLICIT))
            << errorText(s.err);
        EXPECT_EQ(n, amt);
    }
    EXPECT_EQ(40000u, length());
    ASSERT_EQ(OCI_SUCCESS, OCITransCommit(s.svc, s.err, OCI_DEFAULT));

    // another session reads it in pieces
    Session other(dir.file("l.db"));
    EXPECT_EQ("40000", other.value("select length(b) from docs where id = 1"));
    ASSERT_EQ(OCI_SUCCESS, locate("b", 1, false));
    EXPECT_EQ(40000u, length());
    std::string back;
    char piece[16384];
    for (ub4 off = 1; off <= 40000; off += 16384) {
        ub4 amt = std::min<ub4>(16384, 40000 - off + 1);
        ASSERT_EQ(OCI_SUCCESS, OCILobRead(s.svc, s.err, loc, &amt, off, piece, amt, nullptr, nullptr, 0,
                                          SQLCS_IMPLICIT));
        back.append(piece, amt);
    }
    EXPECT_EQ(data, back);
    // into a smaller buffer: the first bytes; the rest in further calls
    char small[100];
    ub4 amt = 0;
    EXPECT_EQ(OCI_NEED_DATA, OCILobRead(s.svc, s.err, loc, &amt, 1, small, sizeof small, nullptr, nullptr, 0,
                                        SQLCS_IMPLICIT));
    EXPECT_EQ(100u, amt);
    EXPECT_EQ(data.substr(0, 100), std::string(small, 100));
    EXPECT_EQ(OCI_NEED_DATA, OCILobRead(s.svc, s.err, loc, &amt, 1, small, sizeof small, nullptr, nullptr, 0,
                                        SQLCS_IMPLICIT));
    EXPECT_EQ(data.substr(100, 100), std::string(small, 100));
    // a new read from an offset ends the polling one; offsets are 1-based
    amt = 3;
    EXPECT_EQ(OCI_ERROR, OCILobRead(s.svc, s.err, loc, &amt, 0, small, sizeof small, nullptr, nullptr, 0,
                                    SQLCS_IMPLICIT));
    amt = 3;
    EXPECT_EQ(OCI_SUCCESS, OCILobRead(s.svc, s.err, loc, &amt, 40000, small, sizeof small, nullptr, nullptr, 0,
                                      SQLCS_IMPLICIT));
    EXPECT_EQ(1u, amt);
    amt = 3;
    EXPECT_EQ(OCI_NO_DATA, OCILobRead(s.svc, s.err, loc, &amt, 40001, small, sizeof small, nullptr, nullptr, 0,
                                      SQLCS_IMPLICIT));
}

TEST_F(Lobs, ClobsStreamingWritesTrimAndRollback) {
    ASSERT_EQ(OCI_SUCCESS, locate("c", 1, true, SQLT_CLOB));
    char text[] = "Hello, world";
    ub4 amt = 0;
    EXPECT_EQ(OCI_NEED_DATA, OCILobWrite(s.svc, s.err, loc, &amt, 1, text, 5, OCI_FIRST_PIECE, nullptr, nullptr, 0,
                                         SQLCS_IMPLICIT));
    EXPECT_EQ(OCI_NEED_DATA, OCILobWrite(s.svc, s.err, loc, &amt, 0, text + 5, 2, OCI_NEXT_PIECE, nullptr, nullptr, 0,
                                         SQLCS_IMPLICIT));
    EXPECT_EQ(OCI_SUCCESS, OCILobWrite(s.svc, s.err, loc, &amt, 0, text + 7, 5, OCI_LAST_PIECE, nullptr, nullptr, 0,
                                       SQLCS_IMPLICIT));
    EXPECT_EQ(12u, amt);
    ASSERT_EQ(OCI_SUCCESS, OCILobTrim(s.svc, s.err, loc, 5));
    EXPECT_EQ(OCI_ERROR, OCILobTrim(s.svc, s.err, loc, 6));   // longer than the value
    EXPECT_EQ(22926, errorCode(s.err));
    // writing past the end fills the gap with blanks
    amt = 1;
    ASSERT_EQ(OCI_SUCCESS, OCILobWrite(s.svc, s.err, loc, &amt, 8, text + 11, 1, OCI_ONE_PIECE, nullptr, nullptr, 0,
                                       SQLCS_IMPLICIT));
    EXPECT_EQ("Hello  d", s.value("select c from docs where id = 1"));   // visible to the session at once
    ASSERT_EQ(OCI_SUCCESS, OCITransRollback(s.svc, s.err, OCI_DEFAULT));
    EXPECT_EQ("0", s.value("select length(c) from docs where id = 1"));
}

// A CLOB counts characters (UTF-8 here), a BLOB bytes; buffers are bytes,
// and a read in pieces never cuts a character in two.
TEST_F(Lobs, ClobsCountCharacters) {
    ASSERT_EQ(OCI_SUCCESS, locate("c", 1, true, SQLT_CLOB));
    std::string text;
    for (int i = 0; i < 1000; ++i) text += "a\xC3\xA9\xE2\x82\xAC";   // "aé€": 3 characters, 6 bytes
    ub4 amt = static_cast<ub4>(text.size());
    ASSERT_EQ(OCI_SUCCESS, OCILobWrite(s.svc, s.err, loc, &amt, 1, &text[0], amt, OCI_ONE_PIECE, nullptr, nullptr, 0,
                                       SQLCS_IMPLICIT));
    EXPECT_EQ(3000u, amt);   // characters written
    EXPECT_EQ(3000u, length());

    // offsets and amounts in characters, the amount read in bytes
    char buf[64];
    amt = 4;
    ASSERT_EQ(OCI_SUCCESS, OCILobRead(s.svc, s.err, loc, &amt, 2, buf, sizeof buf, nullptr, nullptr, 0,
                                      SQLCS_IMPLICIT));
    EXPECT_EQ("\xC3\xA9\xE2\x82\xAC" "a\xC3\xA9", std::string(buf, amt));
    // in 16-byte pieces: each ends on a character, together they are the text
    std::string back;
    std::vector<ub4> sizes;
    amt = 0;
    for (sword r = OCI_NEED_DATA; r == OCI_NEED_DATA;) {
        r = OCILobRead(s.svc, s.err, loc, &amt, 1, buf, 16, nullptr, nullptr, 0, SQLCS_IMPLICIT);
        ASSERT_TRUE(r == OCI_SUCCESS || r == OCI_NEED_DATA) << errorText(s.err);
        back.append(buf, amt);
        sizes.push_back(amt);
    }
    EXPECT_EQ(text, back);
    EXPECT_EQ(15u, sizes.front());   // "aé€aé" (12 + 3 bytes): the next "€" does not fit
    amt = 1;
    EXPECT_EQ(OCI_NO_DATA, OCILobRead(s.svc, s.err, loc, &amt, 3001, buf, sizeof buf, nullptr, nullptr, 0,
                                      SQLCS_IMPLICIT));

    // writes replace characters, whatever their bytes
    struct Step {
        ub4 offset;
        const char* bytes;
        ub4 chars;
    } steps[] = {
        {2, "XY", 2},              // over "é€" (5 bytes)
        {2, "\xC3\xBC", 1},        // "ü" over "X"
    };
    for (const Step& st : steps) {
        amt = static_cast<ub4>(std::strlen(st.bytes));
        ASSERT_EQ(OCI_SUCCESS, OCILobWrite(s.svc, s.err, loc, &amt, st.offset, const_cast<char*>(st.bytes), amt,
                                           OCI_ONE_PIECE, nullptr, nullptr, 0, SQLCS_IMPLICIT));
        EXPECT_EQ(st.chars, amt);
    }
    EXPECT_EQ(3000u, length());
    ASSERT_EQ(OCI_SUCCESS, OCILobTrim(s.svc, s.err, loc, 4));
    EXPECT_EQ(4u, length());
    EXPECT_EQ(OCI_ERROR, OCILobTrim(s.svc, s.err, loc, 5));
    // past the end: blanks fill the gap, counted in characters
    amt = 3;
    ASSERT_EQ(OCI_SUCCESS, OCILobWrite(s.svc, s.err, loc, &amt, 7, const_cast<char*>("\xE2\x82\xAC"), 3, OCI_ONE_PIECE,
                                       nullptr, nullptr, 0, SQLCS_IMPLICIT));
    EXPECT_EQ(1u, amt);
    // a character split between two pieces of a write
    amt = 0;
    ASSERT_EQ(OCI_NEED_DATA, OCILobWrite(s.svc, s.err, loc, &amt, 8, const_cast<char*>("\xC3"), 1, OCI_FIRST_PIECE,
                                         nullptr, nullptr, 0, SQLCS_IMPLICIT));
    ASSERT_EQ(OCI_SUCCESS, OCILobWrite(s.svc, s.err, loc, &amt, 0, const_cast<char*>("\xA9z"), 2, OCI_LAST_PIECE,
                                       nullptr, nullptr, 0, SQLCS_IMPLICIT));
    EXPECT_EQ(2u, amt);
    EXPECT_EQ(9u, length());
    EXPECT_EQ("a\xC3\xBCYa  \xE2\x82\xAC\xC3\xA9z", s.value("select c from docs where id = 1"));
}

// Pieces of a large CLOB written, then read, one after the other at
// offsets counted in characters cost their own length: counted from the
// start each time they would take minutes.  A write before a position read
// earlier, a trim and a new fetch move the characters after it.
TEST_F(Lobs, ClobPiecesInSequence) {
    ASSERT_EQ(OCI_SUCCESS, locate("c", 1, true, SQLT_CLOB));
    const ub4 chars = 16384, pieces = 640;
    // piece k: a letter, then "€é" (5 bytes) repeated
    std::string body = " ";
    for (ub4 i = 1; i < chars; ++i) body += i % 2 ? "\xE2\x82\xAC" : "\xC3\xA9";
    auto pieceText = [&](ub4 k) {
        std::string t = body;
        t[0] = static_cast<char>('A' + k % 26);
        return t;
    };
    auto start = std::chrono::steady_clock::now();
    for (ub4 k = 0; k < pieces; ++k) {
        std::string t = pieceText(k);
        ub4 amt = static_cast<ub4>(t.size());
        ASSERT_EQ(OCI_SUCCESS, OCILobWrite(s.svc, s.err, loc, &amt, 1 + k * chars, &t[0], amt, OCI_ONE_PIECE,
                                           nullptr, nullptr, 0, SQLCS_IMPLICIT))
            << errorText(s.err);
        ASSERT_EQ(chars, amt);
    }
    std::vector<char> buf(4 * chars);
    for (ub4 k = 0; k < pieces; ++k) {
        ub4 amt = chars;
        ASSERT_EQ(OCI_SUCCESS, OCILobRead(s.svc, s.err, loc, &amt, 1 + k * chars, buf.data(),
                                          static_cast<ub4>(buf.size()), nullptr, nullptr, 0, SQLCS_IMPLICIT));
        ASSERT_TRUE(pieceText(k) == std::string(buf.data(), amt)) << k;
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 4.0) << "each piece costs its own length";
    EXPECT_EQ(chars * pieces, length());

    struct Read {
        ub4 offset;
        std::string text;   // 3 characters
    };
    auto expectAt = [&](const Read& r) {
        ub4 amt = 3;
        ASSERT_EQ(OCI_SUCCESS, OCILobRead(s.svc, s.err, loc, &amt, r.offset, buf.data(), 64, nullptr, nullptr, 0,
                                          SQLCS_IMPLICIT));
        EXPECT_EQ(r.text, std::string(buf.data(), amt)) << r.offset;
    };
    const Read tail = {chars * pieces - 2, "\xE2\x82\xAC\xC3\xA9\xE2\x82\xAC"};   // "€é€", the last ones
    expectAt(tail);
    // a 4-byte character over the first "€": every later one moves a byte on
    ub4 amt = 4;
    ASSERT_EQ(OCI_SUCCESS, OCILobWrite(s.svc, s.err, loc, &amt, 2, const_cast<char*>("\xF0\x9F\x98\x80"), 4,
                                       OCI_ONE_PIECE, nullptr, nullptr, 0, SQLCS_IMPLICIT));
    expectAt(tail);
    expectAt({1, "A\xF0\x9F\x98\x80\xC3\xA9"});
    // a trim before the last position read, then a write past the new end
    ASSERT_EQ(OCI_SUCCESS, OCILobTrim(s.svc, s.err, loc, chars + 1));
    amt = 1;
    ASSERT_EQ(OCI_SUCCESS, OCILobWrite(s.svc, s.err, loc, &amt, chars + 3, const_cast<char*>("z"), 1,
                                       OCI_ONE_PIECE, nullptr, nullptr, 0, SQLCS_IMPLICIT));
    expectAt({chars, "\xE2\x82\xAC" "B "});
    expectAt({chars + 2, " z"});
    // the same locator filled again by a fetch holds the stored value, and
    // a read in pieces begun on the old one is over
    amt = 3;
    ASSERT_EQ(OCI_NEED_DATA, OCILobRead(s.svc, s.err, loc, &amt, chars, buf.data(), 4, nullptr, nullptr, 0,
                                        SQLCS_IMPLICIT));
    ASSERT_EQ(OCI_SUCCESS, OCITransCommit(s.svc, s.err, OCI_DEFAULT));
    ASSERT_EQ(OCI_SUCCESS, locate("c", 1, false, SQLT_CLOB));
    expectAt({chars, "\xE2\x82\xAC" "B "});
    expectAt({2, "\xF0\x9F\x98\x80\xC3\xA9\xE2\x82\xAC"});
}

namespace {

struct Stream {
    std::string data;
    size_t at = 0;
    std::vector<std::pair<ub4, ub1>> calls;   // length and piece of each callback
};

sb4 collect(dvoid* ctx, const dvoid* buf, ub4 len, ub1 piece) {
    Stream* s = static_cast<Stream*>(ctx);
    s->data.append(static_cast<const char*>(buf), len);
    s->calls.emplace_back(len, piece);
    return OCI_CONTINUE;
}

sb4 supply(dvoid* ctx, dvoid* buf, ub4* len, ub1* piece) {
    Stream* s = static_cast<Stream*>(ctx);
    ub4 n = static_cast<ub4>(std::min<size_t>(*len, s->data.size() - s->at));
    std::memcpy(buf, s->data.data() + s->at, n);
    s->at += n;
    *len = n;
    *piece = s->at == s->data.size() ? OCI_LAST_PIECE : OCI_NEXT_PIECE;
    return OCI_CONTINUE;
}

}  // namespace

TEST_F(Lobs, CallbacksMoveTheValueInPieces) {
    const std::string data = pattern(2500);
    ASSERT_EQ(OCI_SUCCESS, locate("b", 1, true));
    Stream in;
    in.data = data;
    char buf[1000];
    std::memcpy(buf, data.data(), sizeof buf);
    in.at = sizeof buf;
    ub4 amt = 0;
    ASSERT_EQ(OCI_SUCCESS, OCILobWrite(s.svc, s.err, loc, &amt, 1, buf, sizeof buf, OCI_FIRST_PIECE, &in, supply, 0,
                                       SQLCS_IMPLICIT))
        << errorText(s.err);
    EXPECT_EQ(2500u, amt);
    EXPECT_EQ(2500u, length());
    Stream out;
    amt = 0;   // everything from the offset on
    ASSERT_EQ(OCI_SUCCESS, OCILobRead(s.svc, s.err, loc, &amt, 1, buf, sizeof buf, &out, collect, 0, SQLCS_IMPLICIT));
    EXPECT_EQ(2500u, amt);
    EXPECT_TRUE(out.data == data);
    std::vector<std::pair<ub4, ub1>> want = {
        {1000, OCI_FIRST_PIECE}, {1000, OCI_NEXT_PIECE}, {500, OCI_LAST_PIECE}};
    EXPECT_EQ(want, out.calls);
    ASSERT_EQ(OCI_SUCCESS, OCITransCommit(s.svc, s.err, OCI_DEFAULT));
    EXPECT_EQ("2500", s.value("select length(b) from docs where id = 1"));
}

TEST_F(Lobs, WritingNeedsALockedRowAndNullsNeedAnIndicator) {
    ASSERT_EQ(OCI_SUCCESS, locate("b", 1, false));
    ub4 amt = 3;
    char bytes[3] = {1, 2, 3};
    EXPECT_EQ(OCI_ERROR, OCILobWrite(s.svc, s.err, loc, &amt, 1, bytes, 3, OCI_ONE_PIECE, nullptr, nullptr, 0,
                                     SQLCS_IMPLICIT));
    EXPECT_EQ("ORA-22920: row containing the LOB value is not locked\n", errorText(s.err));
    EXPECT_EQ(OCI_ERROR, OCILobTrim(s.svc, s.err, loc, 0));
    EXPECT_EQ(22920, errorCode(s.err));
    // a NULL LOB: an error without indicator, -1 with one
    EXPECT_EQ(OCI_ERROR, locate("b", 2, true));
    EXPECT_EQ(1405, errorCode(s.err));
    sb2 ind = 0;
    ASSERT_EQ(OCI_SUCCESS, locate("b", 2, true, SQLT_BLOB, &ind));
    EXPECT_EQ(-1, ind);
    ub4 n = 0;
    EXPECT_EQ(OCI_ERROR, OCILobGetLength(s.svc, s.err, loc, &n));
    // no row: the system's location ends in no data
    EXPECT_EQ(OCI_NO_DATA, locate("b", 99, true));
    // a locator that was never filled
    OCILobLocator* fresh = nullptr;
    OCIDescriptorAlloc(s.env, reinterpret_cast<void**>(&fresh), OCI_DTYPE_LOB, 0, nullptr);
    EXPECT_EQ(OCI_ERROR, OCILobGetLength(s.svc, s.err, fresh, &n));
    EXPECT_EQ(22275, errorCode(s.err));
    OCIDescriptorFree(fresh, OCI_DTYPE_LOB);
    ASSERT_EQ(OCI_SUCCESS, OCITransRollback(s.svc, s.err, OCI_DEFAULT));
}

// A locator fetched FOR UPDATE may be written only while the transaction
// that locked its row lasts (ORA-22990 afterwards, as in Oracle): not after
// a commit, nor when its own SELECT committed on success.
TEST_F(Lobs, LocatorsDoNotSpanTransactions) {
    char bytes[3] = {1, 2, 3};
    ub4 amt = 3;
    ASSERT_EQ(OCI_SUCCESS, locate("b", 1, true));
    ASSERT_EQ(OCI_SUCCESS, OCILobWrite(s.svc, s.err, loc, &amt, 1, bytes, 3, OCI_ONE_PIECE, nullptr, nullptr, 0,
                                       SQLCS_IMPLICIT))
        << errorText(s.err);
    ASSERT_EQ(OCI_SUCCESS, OCITransCommit(s.svc, s.err, OCI_DEFAULT));
    amt = 3;
    EXPECT_EQ(OCI_ERROR, OCILobWrite(s.svc, s.err, loc, &amt, 4, bytes, 3, OCI_ONE_PIECE, nullptr, nullptr, 0,
                                     SQLCS_IMPLICIT));
    EXPECT_EQ("ORA-22990: LOB locators cannot span transactions\n", errorText(s.err));
    EXPECT_EQ(OCI_ERROR, OCILobTrim(s.svc, s.err, loc, 0));
    EXPECT_EQ(22990, errorCode(s.err));
    EXPECT_EQ(3u, length());   // reading goes on

    if (st) OCIHandleFree(st, OCI_HTYPE_STMT);
    st = s.prepare("SELECT b from docs where id=1 for update");
    OCIDefine* d = nullptr;
    OCIDefineByPos(st, &d, s.err, 1, &loc, 0, SQLT_BLOB, nullptr, nullptr, nullptr, OCI_DEFAULT);
    ASSERT_EQ(OCI_SUCCESS, OCIStmtExecute(s.svc, st, s.err, 1, 0, nullptr, nullptr, OCI_COMMIT_ON_SUCCESS));
    amt = 3;
    EXPECT_EQ(OCI_ERROR, OCILobWrite(s.svc, s.err, loc, &amt, 1, bytes, 3, OCI_ONE_PIECE, nullptr, nullptr, 0,
                                     SQLCS_IMPLICIT));
    EXPECT_EQ(22990, errorCode(s.err));
    Session other(dir.file("l.db"));
    EXPECT_EQ("3", other.value("select length(b) from docs where id = 1"));
}

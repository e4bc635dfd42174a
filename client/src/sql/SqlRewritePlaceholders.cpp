// Placeholders: RETURNING ... INTO targets taken out of the text, the others numbered ?N.
#include "SqlRewrite.h"

namespace ocilite {
namespace sqlx {

namespace {

class Placeholders : TokenRewrite {
public:
    using TokenRewrite::TokenRewrite;
    void returning(std::vector<std::string>& into);
    void number(std::vector<std::string>& names);

private:
    // Placeholder i's name: upper-cased, or as written between quotes.
    std::string nameAt(int i) const;
    // INTO :a, :b from token k up to the end of the text; false when
    // something else follows INTO.
    bool intoList(int k, std::vector<std::string>& names) const;
};

std::string Placeholders::nameAt(int i) const {
    std::string nm = text(i).substr(1);
    if (!nm.empty() && nm[0] == '"')
        nm = nm.substr(1, nm.size() - 2);
    else
        for (char& c : nm) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return nm;
}

bool Placeholders::intoList(int k, std::vector<std::string>& names) const {
    for (;;) {
        if (!in(k) || kind(k) != TokKind::Placeholder) return false;
        names.push_back(nameAt(k));
        ++k;
        if (!in(k)) return true;
        if (!isOp(k, ",")) return false;
        ++k;
    }
}

void Placeholders::returning(std::vector<std::string>& into) {
    into.clear();
    int start = 0;
    while (isOp(start, "(")) ++start;
    if (!(isKw(start, "INSERT") || isKw(start, "UPDATE") || isKw(start, "DELETE"))) return;
    for (int i = start + 1; i < size(); ++i) {
        if (depth(i) != 0) continue;
        if (!(isKw(i, "RETURNING") || isKw(i, "RETURN"))) continue;
        int j = i + 1;
        while (in(j) && !(isKw(j, "INTO") && depth(j) == 0)) ++j;
        if (!in(j)) return;
        std::vector<std::string> names;
        if (!intoList(j + 1, names)) return;
        if (isKw(i, "RETURN")) replace(i, "RETURNING");
        dropRange(j, size() - 1);
        tokens().returning = i;
        into.swap(names);
        return;
    }
}

void Placeholders::number(std::vector<std::string>& names) {
    names.clear();
    int num = 0;
    for (int i = 0; i < size(); ++i) {
        if (kind(i) != TokKind::Placeholder || dropped(i)) continue;
        names.push_back(nameAt(i));
        setPlaceholderNumber(i, ++num);
        replace(i, "?" + std::to_string(num));
    }
}

}  // namespace

void returningTargets(SqlTokens& x, std::vector<std::string>& into) { Placeholders(x).returning(into); }

void numberPlaceholders(SqlTokens& x, std::vector<std::string>& names) { Placeholders(x).number(names); }

}  // namespace sqlx
}  // namespace ocilite

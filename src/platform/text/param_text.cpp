// The alert parameters ^0 to ^3 and their substitution into dialog texts.
#include <algorithm>
#include <cstring>

#include "platform/text/strings.h"

namespace {

struct ParamState {
    std::string params[4];
};

ParamState& ps() {
    static ParamState s;
    return s;
}

// Parameters are expanded one level deep: at depth 0 a parameter's own markers are replaced, at
// depth 1 they are copied as they stand, so parameters naming each other cannot recurse forever.
// With ^0 = "a^1" and ^1 = "b^0", the text "^0" gives "ab^0".
void expand(const unsigned char* text, size_t length, int depth, std::string* out) {
    for (size_t i = 0; i < length; ++i) {
        if (text[i] == '^' && i + 1 < length && text[i + 1] >= '0' && text[i + 1] <= '3') {
            const std::string& p = ps().params[text[i + 1] - '0'];
            if (depth == 0)
                expand(reinterpret_cast<const unsigned char*>(p.data()), p.size(), 1, out);
            else
                out->append(p);
            ++i;
        } else {
            out->push_back(char(text[i]));
        }
    }
}

}  // namespace

void ParamText(ConstStr255Param p0, ConstStr255Param p1, ConstStr255Param p2, ConstStr255Param p3) {
    ConstStr255Param given[4] = {p0, p1, p2, p3};
    // A null argument keeps the parameter's earlier text; an empty string clears it.
    for (int i = 0; i < 4; ++i)
        if (given[i]) ps().params[i] = pstring_to_std(given[i]);
}

void GetParamText(int index, Str255 out) {
    if (index < 0 || index > 3) {
        out[0] = 0;
        return;
    }
    std_to_pstring(ps().params[index], out);
}

std::string substitute_param_text(const unsigned char* text, size_t length) {
    std::string out;
    if (text) expand(text, length, 0, &out);
    return out;
}

// The result is built in full before out is written, then cut to 255 bytes.
void substitute_param_text(ConstStr255Param text, Str255 out) {
    std_to_pstring(text ? substitute_param_text(text + 1, text[0]) : std::string(), out);
}

#pragma once
// The words of a line of the build tools' text sources: blanks part them, "quoted text" is one
// word (without its quotes), and # starts a comment outside quotes.
#include <string>
#include <vector>

// The line's words, and with `quoted` which of them were quoted; false for a quote not closed.
inline bool split_source_line(const std::string& line, std::vector<std::string>* words,
                              std::vector<bool>* quoted = nullptr) {
    words->clear();
    if (quoted) quoted->clear();
    size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
        } else if (c == '#') {
            break;
        } else if (c == '"') {
            const size_t end = line.find('"', i + 1);
            if (end == std::string::npos) return false;
            words->push_back(line.substr(i + 1, end - i - 1));
            if (quoted) quoted->push_back(true);
            i = end + 1;
        } else {
            size_t end = i;
            while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != '\r') ++end;
            words->push_back(line.substr(i, end - i));
            if (quoted) quoted->push_back(false);
            i = end;
        }
    }
    return true;
}

#pragma once

#include <QByteArrayView>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

// Ends the run on a broken rule; libFuzzer keeps the input that led there.
[[noreturn]] inline void Broken(const char *rule, QByteArrayView text = {})
{
    const int shown = int(std::min<qsizetype>(text.size(), 300));
    std::fprintf(stderr, "broken: %s: \"%.*s\"%s\n", rule, shown, text.data(),
                 text.size() > shown ? "..." : "");
    std::abort();
}

inline bool HasLineEnd(QByteArrayView text)
{
    return text.contains('\r') || text.contains('\n');
}

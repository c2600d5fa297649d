// A ZylString compared with a C string compares the texts on either side, never pointers (with the
// C string on the left, C++17 would otherwise convert the ZylString and compare the addresses).
// Built against the library and run by compile_public_headers.sh in C++17 and C++20, by clang and by
// the build's compiler; exits 1 and names each comparison that does not hold.

#include <cstdio>

#include "vireon/ZylString.h"

int main() {
    const Vireon::ZylString abc("abc");
    char copy[] = "abc";  // the same text at another address than the string's own
    const char* text = copy;
    const char* other = "abd";
    struct Case {
        const char* comparison;
        bool holds;
    };
    const Case cases[] = {
        {"\"abc\" == abc", "abc" == abc},
        {"!(\"abc\" != abc)", !("abc" != abc)},
        {"text == abc", text == abc},
        {"!(text != abc)", !(text != abc)},
        {"abc == text", abc == text},
        {"!(abc != text)", !(abc != text)},
        {"\"abd\" != abc", "abd" != abc},
        {"!(\"abd\" == abc)", !("abd" == abc)},
        {"other != abc", other != abc},
        {"abc != other", abc != other},
        {"abc == ZylString(text)", abc == Vireon::ZylString(text)},
        {"abc != ZylString(other)", abc != Vireon::ZylString(other)},
    };
    int failed = 0;
    for (const Case& check : cases) {
        if (!check.holds) {
            std::printf("does not hold: %s\n", check.comparison);
            failed = 1;
        }
    }
    return failed;
}

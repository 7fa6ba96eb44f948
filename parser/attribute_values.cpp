// Readers of the attribute values that several tag handlers share.
#include "parser/attribute_values.h"

#include <climits>
#include <cstdlib>

#include "view/layout_element.h"

namespace {

// Turns attribute text into clear kinds, alignment indexes and ints. Keywords go through one
// ASCII-only comparison, so the locale cannot change which words match. The CLEAR and ALIGN
// readers write to the caller's object only once the value is recognised, and their bool result
// reports that.
char AsciiUpper(char c) {
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

}  // namespace

bool EqualsNoCase(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (AsciiUpper(*a) != AsciiUpper(*b)) return false;
    // At least one string has ended here, so a mere prefix fails: "LEFT" against "LEFTX" compares
    // '\0' with 'X'.
    return *a == *b;
}

int ParseNumber(const char* value) {
    long n = std::strtol(value, nullptr, 10);
    if (n > INT_MAX) n = INT_MAX;
    if (n < INT_MIN) n = INT_MIN;
    return int(n);
}

bool ParseClear(const char* value, CClearSpec* clear) {
    if (EqualsNoCase(value, "LEFT")) {
        // The word forms leave m_amount as it was.
        clear->m_kind = CClearSpec::kLeft;
        return true;
    }
    if (EqualsNoCase(value, "RIGHT")) {
        clear->m_kind = CClearSpec::kRight;
        return true;
    }
    if (EqualsNoCase(value, "ALL")) {
        clear->m_kind = CClearSpec::kAll;
        return true;
    }
    // A number and a unit as "%d %s" reads them, with the unit bounded: a value may be as long as
    // the tag.
    char* end = nullptr;
    long number = std::strtol(value, &end, 10);
    if (end == value) return false;
    if (number > INT_MAX) number = INT_MAX;
    if (number < INT_MIN) number = INT_MIN;
    while (IsBlank(*end)) ++end;
    char unit[16] = {};
    // Stops after 15 characters, so the zeroed last byte still terminates the unit; one cut short
    // is too long to match either name.
    for (std::size_t i = 0; i + 1 < sizeof unit && end[i] != '\0' && !IsBlank(end[i]); ++i)
        unit[i] = end[i];
    if (unit[0] == '\0') return false;
    if (EqualsNoCase(unit, "EN")) {
        clear->m_kind = CClearSpec::kEns;
        clear->m_amount = int(number);
        return true;
    }
    if (EqualsNoCase(unit, "PIXELS")) {
        clear->m_kind = CClearSpec::kPixels;
        clear->m_amount = int(number);
        return true;
    }
    return false;
}

bool ParseAlign(const char* value, int* alignment) {
    static const char* const kNames[] = {"LEFT", "CENTER", "RIGHT", "JUSTIFY"};
    for (int i = 0; i < 4; ++i) {
        // The position in kNames is the result, so reordering the names changes the stored values.
        if (EqualsNoCase(value, kNames[i])) {
            *alignment = i;
            return true;
        }
    }
    return false;
}

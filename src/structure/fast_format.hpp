// Fixed-column field writers that produce the same bytes as snprintf, without its per-call cost.
#pragma once

namespace ruvo {

// Each writes at out and returns the end of what it wrote (no terminator).
// The caller guarantees room for fast_format_max_field bytes per call.
//
// What a call writes is exactly what snprintf would write for the matching conversion,
// including a negative width meaning "left-justify in |width|". Because the bytes must be
// identical, nothing is ever truncated to fit; instead the caller must keep every field
// within fast_format_max_field bytes:
//   - |width| <= fast_format_max_field for every call;
//   - put_left / put_right: strlen(text) <= fast_format_max_field (callers pass <= 5);
//   - put_fixed: precision <= 20 (any float then fits: sign, 39 digits, point, 20 decimals).
// Debug builds assert these.
constexpr int fast_format_max_field = 64;

char* put_fixed(char* out, float value, int width, int precision);  // == snprintf "%*.*f" of double(value); precision 2 or 3 on the fast path, anything else falls back to snprintf
char* put_int(char* out, int value, int width);                    // == "%*d"
char* put_left(char* out, const char* text, int width);            // == "%-*s"  (text may be longer than width: written whole)
char* put_right(char* out, const char* text, int width);           // == "%*s"
char* put_char(char* out, char c);                                 // == "%c"  (writes the byte, NUL included)

}  // namespace ruvo

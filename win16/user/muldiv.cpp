// muldiv.cpp - MulDiv (GDI.128), which dialog units need.
#include <win16/win16.h>

#include <cstdint>

extern "C" {

// number * numerator / denominator over a 32-bit product, halves rounded away from zero:
// (143, 4, 8) = 72, (-3, 1, 2) = -2. A divisor of 0 or a result outside -32767..32767
// gives -32768.
SHORT MulDiv(SHORT number, SHORT numerator, SHORT denominator) {
    if (denominator == 0) return -32768;
    std::int64_t product = std::int64_t(number) * numerator;
    std::int64_t divisor = denominator;
    bool negative = (product < 0) != (divisor < 0);
    std::int64_t a = product < 0 ? -product : product;
    std::int64_t b = divisor < 0 ? -divisor : divisor;
    std::int64_t quotient = (2 * a + b) / (2 * b);
    if (quotient > 32767) return -32768;
    return static_cast<SHORT>(negative ? -quotient : quotient);
}

} // extern "C"

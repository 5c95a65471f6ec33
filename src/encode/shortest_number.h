#pragma once

#include <string>

namespace tarn::encode {

// The shortest text that reads back as the same value (a float as the same float), in the
// layout of printf's %g: plain decimal when the decimal exponent is in [-4, 6), otherwise
// exponent form with a sign and at least two digits (1e+06, 1.6e+10, 5e-05, 3.4028235e+38).
// Finite values only: callers spell NaN and the infinities their own way.
std::string FormatShortest(double value);
std::string FormatShortest(float value);

}  // namespace tarn::encode

#pragma once
// Angle services of the distort effect, shared with the rotate preview: directions and the
// sine and cosine in the program's 16.16 trigonometry, as doubles.

// The direction of the vector (dx, dy) in radians.
double vector_angle(double dy, double dx);
// Sine and cosine of an angle in radians, through the 2.30 fractions.
double fixed_sin(double angle);
double fixed_cos(double angle);

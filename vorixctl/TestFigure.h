#pragma once
// The test figure of `vorixctl test-pattern`: a small centred circle whose colours run once
// round the colour wheel; the wheel turns a little with every frame so that every colour
// channel is seen moving.
#include <cstddef>
#include <cstdint>

#include "devicelink/LaserPoint.h"

namespace vorix::ctl {

inline constexpr size_t kTestFigurePoints = 500;
inline constexpr uint32_t kTestFigurePointsPerSecond = 25000;  // 50 circles per second
// Radius in output units (full range 0..65,535): about an eighth of the field, so that
// consecutive points stay about 100 units apart, gentle for any scanner.
inline constexpr uint16_t kTestFigureRadius = 8000;

// Fills points[0..kTestFigurePoints) with the circle; turn 0..1 rotates the colour wheel.
void BuildTestFigure(LaserPoint* points, double turn);

// Fully saturated, full-value colour of a hue 0..1 (wraps), 16 bits per channel.
void HueColour(double hue, uint16_t& red, uint16_t& green, uint16_t& blue);

}  // namespace vorix::ctl

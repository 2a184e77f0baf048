// The main window made once for the whole test program on the offscreen
// platform, pressed with a given gamma and "Gamut Only", and the pieces of the
// export checked against it.
#pragma once

#include "colour/ChromaticityConverter.h"
#include "colour/ChromaticityToRGB.h"
#include "colour/ConversionMatrix.h"
#include "platform/Chart.h"
#include "window/Export.h"
#include "window/TForm1.h"

#include <QImage>
#include <QPointF>
#include <QString>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

// Sets the form's gamma box and check box and presses the redraw.
inline void Redraw(const QString& Gamma, bool GamutOnly)
{
    Form1->Edit1->setText(Gamma);
    Form1->CheckBox1->setChecked(GamutOnly);
    Form1->BitBtn1Click(nullptr);
}

// Inside the closed polygon (even-odd), written apart from the fill.
inline bool InsidePolygon(const std::vector<QPointF>& Polygon, double x, double y)
{
    bool Inside = false;
    for (std::size_t i = 0, j = Polygon.size() - 1; i < Polygon.size(); j = i++) {
        const double xi = Polygon[i].x(), yi = Polygon[i].y(), xj = Polygon[j].x(), yj = Polygon[j].y();
        if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi)
            Inside = !Inside;
    }
    return Inside;
}

// The distance from (x, y) to the polygon's outline, in pixels of a picture
// with the given scales.
inline double PixelsToOutline(const std::vector<QPointF>& Polygon, double x, double y, double Sx, double Sy)
{
    double Best = INFINITY;
    for (std::size_t i = 0, j = Polygon.size() - 1; i < Polygon.size(); j = i++) {
        const double ax = Polygon[j].x() * Sx, ay = Polygon[j].y() * Sy;
        const double bx = Polygon[i].x() * Sx, by = Polygon[i].y() * Sy;
        const double px = x * Sx, py = y * Sy;
        const double dx = bx - ax, dy = by - ay;
        const double Length2 = dx * dx + dy * dy;
        const double t = Length2 > 0 ? std::clamp(((px - ax) * dx + (py - ay) * dy) / Length2, 0.0, 1.0) : 0.0;
        Best = std::min(Best, std::hypot(px - (ax + t * dx), py - (ay + t * dy)));
    }
    return Best;
}

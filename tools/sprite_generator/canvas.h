#pragma once

#include <string>
#include <vector>

// A straight-alpha RGBA colour with channels from 0 to 1.
struct Colour {
    float red = 0;
    float green = 0;
    float blue = 0;
    float alpha = 1;
};

Colour mix(const Colour& from, const Colour& to, float amount);
Colour scaled(const Colour& colour, float factor);  // scales red, green and blue only

// A picture kept as floating-point colours until it is written out.
class Canvas {
public:
    Canvas(int width, int height);

    int width() const { return pixelWidth; }
    int height() const { return pixelHeight; }

    Colour& at(int x, int y);
    const Colour& at(int x, int y) const;

    // Writes the canvas as a 32-bit RGBA PNG; false with a message on stderr when
    // SDL can't.
    bool savePng(const std::string& path) const;

private:
    int pixelWidth;
    int pixelHeight;
    std::vector<Colour> pixels;
};

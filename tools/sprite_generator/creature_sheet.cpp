#include "creature_sheet.h"

#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

namespace {

struct Point {
    float x;
    float y;
};

struct Ellipse {
    Point centre;
    float radiusX;
    float radiusY;
    float angle = 0;  // radians, clockwise on screen

    // The point in the ellipse's own unit coordinates: inside when u² + v² ≤ 1.
    Point normalised(Point p) const
    {
        const float dx = p.x - centre.x;
        const float dy = p.y - centre.y;
        const float c = std::cos(angle);
        const float s = std::sin(angle);
        return {(dx * c + dy * s) / radiusX, (-dx * s + dy * c) / radiusY};
    }

    Ellipse grown(float by) const { return {centre, radiusX + by, radiusY + by, angle}; }
};

// One shape of a frame: where it is and what colour each of its points has.
struct Layer {
    Ellipse shape;
    std::function<Colour(Point)> paint;  // gets the point in unit coordinates
};

Layer flat(const Ellipse& shape, Colour colour)
{
    return {shape, [colour](Point) { return colour; }};
}

// Light from the upper left, darkening toward the rim, for a rounded look.
Layer rounded(const Ellipse& shape, Colour colour)
{
    return {shape, [colour](Point uv) {
                const float rim = uv.x * uv.x + uv.y * uv.y;
                return scaled(colour, 1.0F + 0.20F * (-0.5F * uv.x - 0.8F * uv.y) - 0.15F * rim * rim);
            }};
}

constexpr Colour outline{0.20F, 0.12F, 0.32F};
constexpr Colour fur{0.56F, 0.39F, 0.86F};
constexpr Colour belly{0.84F, 0.75F, 0.96F};
constexpr Colour feet{0.43F, 0.28F, 0.68F};
constexpr Colour innerEar{0.95F, 0.62F, 0.76F};
constexpr Colour cheek{0.98F, 0.52F, 0.66F, 0.55F};
constexpr Colour eyeWhite{0.98F, 0.98F, 1.00F};
constexpr Colour pupil{0.08F, 0.05F, 0.12F};
constexpr Colour mouth{0.48F, 0.10F, 0.22F};
constexpr Colour shadow{0.0F, 0.0F, 0.0F, 0.28F};
constexpr float outlineWidth = 1.5F;

// The critter at one point of its walk, in the coordinates of a 64-pixel cell
// (scaled for other sizes). The phase runs once around the circle over the loop: the
// feet lift in turn, the body rises and sways with each step and squashes when both
// feet are down, while the ears and the eyes swing once to and fro.
std::vector<Layer> critterAt(float phase)
{
    const float step = std::sin(phase);
    const float swing = std::cos(phase);
    const float rise = 2.5F * std::fabs(step);
    const float squash = 0.06F * (1.0F - std::fabs(step));
    const float tilt = 0.07F * step;

    const Point body{32.0F + 1.5F * step, 35.0F - rise};
    // Features sit on the body and tilt with it.
    const auto onBody = [&](float dx, float dy) {
        return Point{body.x + dx * std::cos(tilt) - dy * std::sin(tilt),
                     body.y + dx * std::sin(tilt) + dy * std::cos(tilt)};
    };

    std::vector<Layer> layers;
    layers.push_back(flat({{32.0F, 57.0F}, 15.0F - 1.2F * rise, 3.2F}, shadow));

    for (const float side : {-1.0F, 1.0F}) {
        const float lift = 3.5F * std::fmax(0.0F, -side * step);
        const Ellipse foot{{32.0F + side * 7.5F, 53.5F - lift}, 6.0F, 3.8F};
        layers.push_back(flat(foot.grown(outlineWidth), outline));
        layers.push_back(rounded(foot, feet));
    }
    for (const float side : {-1.0F, 1.0F}) {
        const Ellipse ear{onBody(side * 9.0F, -15.0F), 4.0F, 7.0F, tilt + side * 0.35F + 0.25F * swing};
        layers.push_back(flat(ear.grown(outlineWidth), outline));
        layers.push_back(rounded(ear, fur));
        layers.push_back(flat({ear.centre, 2.0F, 4.5F, ear.angle}, innerEar));
    }

    const Ellipse trunk{body, 17.0F * (1.0F + squash), 15.0F * (1.0F - squash), tilt};
    layers.push_back(flat(trunk.grown(outlineWidth), outline));
    layers.push_back(rounded(trunk, fur));
    layers.push_back(rounded({onBody(0.0F, 5.5F), 10.5F, 8.0F, tilt}, belly));
    for (const float side : {-1.0F, 1.0F}) {
        layers.push_back(flat({onBody(side * 11.0F, 3.0F), 3.0F, 2.0F, tilt}, cheek));
        const Ellipse eye{onBody(side * 6.5F, -3.0F), 4.0F, 5.0F, tilt};
        layers.push_back(flat(eye.grown(1.0F), outline));
        layers.push_back(flat(eye, eyeWhite));
        const Point look{eye.centre.x + 1.3F * swing, eye.centre.y + 0.8F};
        layers.push_back(flat({look, 2.4F, 2.6F}, pupil));
        layers.push_back(flat({{look.x - 0.8F, look.y - 1.0F}, 0.9F, 0.9F}, eyeWhite));
    }
    layers.push_back(flat({onBody(0.0F, 4.5F), 2.6F, 1.2F + 0.6F * (1.0F - std::fabs(step)), tilt}, mouth));
    return layers;
}

// Straight-alpha "over" of each layer that covers the point, back to front,
// returned premultiplied so that samples can be averaged.
Colour sample(const std::vector<Layer>& layers, Point p)
{
    Colour result{0, 0, 0, 0};
    for (const Layer& layer : layers) {
        const Point uv = layer.shape.normalised(p);
        if (uv.x * uv.x + uv.y * uv.y > 1.0F) {
            continue;
        }
        const Colour c = layer.paint(uv);
        const float keep = 1.0F - c.alpha;
        result = {c.red * c.alpha + result.red * keep, c.green * c.alpha + result.green * keep,
                  c.blue * c.alpha + result.blue * keep, c.alpha + result.alpha * keep};
    }
    return result;
}

}  // namespace

Canvas drawCreatureSheet(int frameSize, int columns, int rows)
{
    constexpr int samplesPerAxis = 4;  // 16 samples per pixel smooth the edges
    const float scale = 64.0F / static_cast<float>(frameSize);
    const int frames = columns * rows;
    Canvas sheet(frameSize * columns, frameSize * rows);
    for (int frame = 0; frame < frames; ++frame) {
        const float phase = 2.0F * std::numbers::pi_v<float> * static_cast<float>(frame) / static_cast<float>(frames);
        const std::vector<Layer> layers = critterAt(phase);
        const int left = (frame % columns) * frameSize;
        const int top = (frame / columns) * frameSize;
        for (int y = 0; y < frameSize; ++y) {
            for (int x = 0; x < frameSize; ++x) {
                Colour sum{0, 0, 0, 0};
                for (int sy = 0; sy < samplesPerAxis; ++sy) {
                    for (int sx = 0; sx < samplesPerAxis; ++sx) {
                        const Point p{(static_cast<float>(x) + (static_cast<float>(sx) + 0.5F) / samplesPerAxis) * scale,
                                      (static_cast<float>(y) + (static_cast<float>(sy) + 0.5F) / samplesPerAxis) * scale};
                        const Colour s = sample(layers, p);
                        sum = {sum.red + s.red, sum.green + s.green, sum.blue + s.blue, sum.alpha + s.alpha};
                    }
                }
                constexpr float count = samplesPerAxis * samplesPerAxis;
                const float alpha = sum.alpha / count;
                Colour& out = sheet.at(left + x, top + y);
                out = alpha > 0.0F ? Colour{sum.red / sum.alpha, sum.green / sum.alpha, sum.blue / sum.alpha, alpha}
                                   : Colour{0, 0, 0, 0};
            }
        }
    }
    return sheet;
}

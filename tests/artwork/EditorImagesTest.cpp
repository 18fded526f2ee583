// The four images the editor embeds, checked from their pixels: sizes and frame counts, where
// they are transparent or opaque, the knob's pointer turning, the lever's two positions, the
// meter needle's sweep against its scale, and the schematic leaving the editor's value fields
// clear with their unit symbols beside them. Every check runs on both sets, the images at one
// and at two pixels to the editor's unit, measured in the editor's units; the two sets are
// also compared with each other.
#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

#include "GlowstageImages.h"
#include "tests/support/ImageSharpness.h"

namespace
{
// An embedded image by its file's stem: knob_png at one pixel to the unit, knob2x_png at two.
juce::Image decode (const char* stem, int resolution)
{
    const auto resource = juce::String (stem) + (resolution == 1 ? "_png" : juce::String (resolution) + "x_png");
    int size = 0;
    const auto* data = GlowstageImages::getNamedResource (resource.toRawUTF8(), size);
    return data != nullptr ? juce::ImageFileFormat::loadFrom (data, (size_t) size) : juce::Image();
}

float luminance (juce::Colour c)
{
    return 0.299f * (float) c.getRed() + 0.587f * (float) c.getGreen() + 0.114f * (float) c.getBlue();
}

bool isReddish (juce::Colour c)
{
    return c.getRed() > 140 && c.getGreen() < 110 && c.getBlue() < 110;
}

// Angle of a point about a centre in degrees, clockwise from straight up.
double clockAngle (double dx, double dy)
{
    return juce::radiansToDegrees (std::atan2 (dx, -dy));
}

// Angles (degrees) that grow with every frame and lie within tolerance of a straight line
// through the first and the last: the control turns clockwise in equal steps.
void expectEvenClockwiseSteps (const std::vector<double>& angles, double tolerance)
{
    const auto last = angles.size() - 1;
    const double step = (angles[last] - angles[0]) / (double) last;

    for (size_t f = 1; f <= last; ++f)
    {
        EXPECT_GT (angles[f], angles[f - 1]) << "frame " << f << " does not turn further clockwise";
        EXPECT_NEAR (angles[f], angles[0] + step * (double) f, tolerance) << "frame " << f << " is off the even steps";
    }
}

struct ImageCase
{
    const char* stem;
    int width, height, frames; // in the editor's units
    bool opaque;
};

// clang-format off
const ImageCase imageCases[] =
{
    { "knob",       40, 2040, 51, false },
    { "switch",     20, 120,  2,  false },
    { "vumeter",    160, 4500, 75, true },
    { "background", 640, 420,  1,  true },
};
// clang-format on

// The pixels of one image read through one BitmapData, fast enough for whole strips.
struct Pixels
{
    explicit Pixels (const juce::Image& imageToRead)
        : image (imageToRead), data (image, juce::Image::BitmapData::readOnly) {}

    juce::Colour at (int x, int y) const { return data.getPixelColour (x, y); }

    juce::Image image;
    juce::Image::BitmapData data;
};

// Each test runs on the image set of one resolution: pixels to the editor's unit.
class EditorImagesAt : public ::testing::TestWithParam<int>
{
protected:
    const int r = GetParam();
};
} // namespace

TEST_P (EditorImagesAt, SizesFramesAndAlpha)
{
    for (const auto& c : imageCases)
    {
        SCOPED_TRACE (c.stem);
        const auto image = decode (c.stem, r);
        ASSERT_TRUE (image.isValid());
        const int width = c.width * r, height = c.height * r;
        EXPECT_EQ (image.getWidth(), width);
        EXPECT_EQ (image.getHeight(), height);
        EXPECT_EQ (image.getHeight() % c.frames, 0);
        // The PNG carries an alpha channel (the decoder keeps it as ARGB).
        EXPECT_TRUE (image.hasAlphaChannel());

        const Pixels pixels (image);
        const int frameHeight = height / c.frames;
        int transparentCorners = 0, opaqueCentres = 0, nonOpaque = 0;

        for (int f = 0; f < c.frames; ++f)
        {
            const int top = f * frameHeight;

            for (const auto [x, y] : { std::pair { 0, 0 }, { width - 1, 0 }, { 0, frameHeight - 1 }, { width - 1, frameHeight - 1 } })
                transparentCorners += pixels.at (x, top + y).getAlpha() == 0 ? 1 : 0;

            opaqueCentres += pixels.at (width / 2, top + frameHeight / 2).getAlpha() == 255 ? 1 : 0;
        }

        if (c.opaque)
        {
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    nonOpaque += pixels.at (x, y).getAlpha() != 255 ? 1 : 0;

            EXPECT_EQ (nonOpaque, 0);
        }
        else
        {
            EXPECT_EQ (transparentCorners, 4 * c.frames) << "a control must stand on a transparent ground";
        }

        EXPECT_EQ (opaqueCentres, c.frames);
    }
}

TEST_P (EditorImagesAt, KnobPointerTurnsClockwiseInEqualSteps)
{
    const auto strip = decode ("knob", r);
    ASSERT_EQ (strip.getHeight(), 51 * 40 * r);
    const Pixels pixels (strip);
    const int size = 40 * r;

    std::vector<double> angles;

    for (int f = 0; f < 51; ++f)
    {
        // The pointer is the only near-white part of the knob: average its direction, each
        // pixel weighted by how much lighter than the dark cap it is.
        double sx = 0.0, sy = 0.0, weight = 0.0;

        for (int y = 0; y < size; ++y)
        {
            for (int x = 0; x < size; ++x)
            {
                const auto p = pixels.at (x, f * size + y);
                const double dx = (x + 0.5) / r - 20.0, dy = (y + 0.5) / r - 20.0;
                const double radius = std::hypot (dx, dy);
                // Each pixel counts for the area it covers.
                const double w = juce::jmax (0.0, (double) luminance (p) - 130.0) * p.getFloatAlpha() / (r * r);

                if (radius > 3.0 && radius < 14.0 && w > 0.0)
                {
                    sx += w * dx / radius;
                    sy += w * dy / radius;
                    weight += w;
                }
            }
        }

        ASSERT_GT (weight, 500.0) << "no pointer in frame " << f;
        angles.push_back (clockAngle (sx, sy));
    }

    EXPECT_NEAR (angles[0], -150.0, 15.0) << "frame 0 points to about 7 o'clock";
    EXPECT_NEAR (angles[25], 0.0, 4.0) << "frame 25 points straight up";
    EXPECT_NEAR (angles[50], 150.0, 15.0) << "frame 50 points to about 5 o'clock";

    expectEvenClockwiseSteps (angles, 2.0);
}

TEST_P (EditorImagesAt, KnobHasFixedEndStopMarksLowerLeftAndRight)
{
    const Pixels pixels (decode ("knob", r));
    const int size = 40 * r;

    // Strongest opacity just outside the knob within an angular window, at one frame.
    const auto coverage = [&] (int frame, double fromDegrees, double toDegrees) {
        int best = 0;

        for (int y = 0; y < size; ++y)
        {
            for (int x = 0; x < size; ++x)
            {
                const double dx = (x + 0.5) / r - 20.0, dy = (y + 0.5) / r - 20.0;
                const double radius = std::hypot (dx, dy), a = clockAngle (dx, dy);
                const auto p = pixels.at (x, frame * size + y);

                if (radius > 17.0 && radius < 19.5 && a >= fromDegrees && a <= toDegrees && luminance (p) < 80.0f)
                    best = juce::jmax (best, (int) p.getAlpha());
            }
        }

        return best;
    };

    for (const int frame : { 0, 25, 50 })
    {
        SCOPED_TRACE (frame);
        const int left = coverage (frame, -165.0, -140.0);
        const int right = coverage (frame, 140.0, 165.0);
        const int bottom = juce::jmax (coverage (frame, 172.0, 180.0), coverage (frame, -180.0, -172.0));
        const int side = juce::jmax (coverage (frame, -115.0, -95.0), coverage (frame, 95.0, 115.0));

        EXPECT_GT (left, 200) << "lower-left mark";
        EXPECT_GT (right, 200) << "lower-right mark";
        EXPECT_GT (left, bottom + 60) << "the mark must stand out from the knob's shadow";
        EXPECT_GT (right, side + 60) << "the mark must stand out from the knob's shadow";
    }
}

TEST_P (EditorImagesAt, SwitchLeverUpWhenOnAndDownWhenBypassed)
{
    const Pixels pixels (decode ("switch", r));

    // Opaque area (in square units) far from the bushing, above and below it.
    const auto opaqueRows = [&] (int frame, int fromY, int toY) {
        int count = 0;

        for (int y = fromY * r; y < toY * r; ++y)
            for (int x = 0; x < 20 * r; ++x)
                count += pixels.at (x, frame * 60 * r + y).getAlpha() > 160 ? 1 : 0;

        return count / (r * r);
    };

    const int onTop = opaqueRows (0, 0, 20), onBottom = opaqueRows (0, 40, 60);
    const int offTop = opaqueRows (1, 0, 20), offBottom = opaqueRows (1, 40, 60);

    EXPECT_GT (onTop, 30) << "frame 0 (on) shows the lever up";
    EXPECT_LT (onBottom, onTop / 4);
    EXPECT_GT (offBottom, 30) << "frame 1 (bypass) shows the lever down";
    EXPECT_LT (offTop, offBottom / 4);
}

TEST_P (EditorImagesAt, MeterNeedleSweepsEvenlyAndMeetsTheRedMarksAtFrame49)
{
    const auto strip = decode ("vumeter", r);
    // Pixels here; positions are turned into the editor's units where they are measured, so
    // that at one pixel to the unit they are the pixel positions themselves.
    const int width = 160 * r, height = 60 * r;
    constexpr int frames = 75;
    ASSERT_EQ (strip.getHeight(), frames * height);
    const Pixels pixels (strip);
    const auto unit = [this] (int pixel) { return (pixel + 0.5) / r - 0.5; };

    // The face without the needle: at every pixel the needle passes only a few frames, so the
    // median over all frames is the bare face.
    std::vector<float> face ((size_t) (width * height));
    std::vector<juce::Colour> faceColour ((size_t) (width * height));

    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            std::vector<std::pair<float, juce::Colour>> values;

            for (int f = 0; f < frames; ++f)
            {
                const auto p = pixels.at (x, f * height + y);
                values.emplace_back (luminance (p), p);
            }

            std::nth_element (values.begin(), values.begin() + frames / 2, values.end(),
                              [] (const auto& a, const auto& b) { return a.first < b.first; });
            face[(size_t) (y * width + x)] = values[(size_t) frames / 2].first;
            faceColour[(size_t) (y * width + x)] = values[(size_t) frames / 2].second;
        }
    }

    // Each frame's needle: where it darkens the light parts of the bare face, fitted with a line
    // x = a + b y, each pixel weighted by how much darker it is (marks it crosses are left out).
    struct Needle
    {
        double a, b;
    };
    std::vector<Needle> needles;

    for (int f = 0; f < frames; ++f)
    {
        double n = 0, sy = 0, sx = 0, syy = 0, sxy = 0;

        for (int y = 0; y < height; ++y)
        {
            for (int x = 0; x < width; ++x)
            {
                const float bare = face[(size_t) (y * width + x)];
                const float darkening = bare - luminance (pixels.at (x, f * height + y));

                if (bare > 150.0f && darkening > 60.0f)
                {
                    const double w = darkening / (r * r), ux = unit (x), uy = unit (y);
                    n += w;
                    sy += w * uy;
                    sx += w * ux;
                    syy += w * uy * uy;
                    sxy += w * ux * uy;
                }
            }
        }

        ASSERT_GT (n, 20 * 60) << "no needle in frame " << f;
        const double b = (n * sxy - sx * sy) / (n * syy - sy * sy);
        needles.push_back ({ (sx - b * sy) / n, b });
    }

    // Needle angles, clockwise from vertical; the needle leans right as y decreases.
    std::vector<double> angles;

    for (const auto& needle : needles)
        angles.push_back (juce::radiansToDegrees (std::atan (-needle.b)));

    EXPECT_LT (angles.front(), -25.0) << "frame 0 is the left end of the scale";
    EXPECT_GT (angles.back(), 25.0) << "frame 74 is the right end of the scale";

    const double meanStep = (angles.back() - angles.front()) / (frames - 1);
    expectEvenClockwiseSteps (angles, 0.5 * meanStep);

    // The pivot: where the two end positions of the needle cross.
    const auto& leftEnd = needles.front();
    const auto& rightEnd = needles.back();
    const double pivotY = (rightEnd.a - leftEnd.a) / (leftEnd.b - rightEnd.b);
    const double pivotX = leftEnd.a + leftEnd.b * pivotY;
    EXPECT_GT (pivotY, 60.0) << "the pivot lies below the face";
    EXPECT_NEAR (pivotX, 80.0, 8.0);

    // The scale band: pixels of the bare face close to the needle tip's circle but above the
    // pivot housing; red marks must all lie right of the black ones.
    double firstRed = 1.0e9, lastBlack = -1.0e9;
    int reds = 0, blacks = 0;

    for (int y = 0; y < 50 * r; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            const double dx = unit (x) + 0.5 - pivotX, dy = unit (y) + 0.5 - pivotY;
            const double radius = std::hypot (dx, dy);
            const auto c = faceColour[(size_t) (y * width + x)];

            if (radius < 64.0 || radius > 80.0)
                continue;

            const double a = clockAngle (dx, dy);

            if (isReddish (c))
            {
                firstRed = juce::jmin (firstRed, a);
                ++reds;
            }
            else if (luminance (c) < 70.0f)
            {
                lastBlack = juce::jmax (lastBlack, a);
                ++blacks;
            }
        }
    }

    ASSERT_GT (reds, 30 * r * r);
    ASSERT_GT (blacks, 30 * r * r);
    EXPECT_LE (lastBlack, firstRed + 1.0) << "black marks come first, red marks follow on the right";

    int nearest = 0;

    for (int f = 0; f < frames; ++f)
        if (std::abs (angles[(size_t) f] - firstRed) < std::abs (angles[(size_t) nearest] - firstRed))
            nearest = f;

    EXPECT_GE (nearest, 48) << "the needle reaches the red marks at about frame 49";
    EXPECT_LE (nearest, 50) << "the needle reaches the red marks at about frame 49";
}

TEST_P (EditorImagesAt, SchematicLeavesEveryValueFieldClearWithItsUnitBeside)
{
    const auto background = decode ("background", r);
    ASSERT_TRUE (background.isValid());
    const Pixels pixels (background);

    // The editor's value fields (40 x 40, text box 40 x 20 above or below) and read-outs
    // (42 x 24, text from the left).
    // clang-format off
    struct Field { const char* name; int x, y; bool textAbove; };
    const Field fields[] =
    {
        { "ubSlider", 116, 133, false }, { "ra1Slider", 166, 144, true }, { "ra2Slider", 359, 144, true },
        { "coutSlider", 460, 147, false }, { "cmidSlider", 287, 196, false }, { "cinSlider", 89, 196, false },
        { "ck1Slider", 242, 325, false }, { "ck2Slider", 434, 325, false }, { "rk2Slider", 339, 321, false },
        { "rk1Slider", 148, 321, false }, { "rinSlider", 24, 268, false }, { "rg1Slider", 87, 292, false },
        { "rg2Slider", 335, 272, true }, { "rg3Slider", 470, 251, true },
    };
    struct ReadOut { const char* name; int x, y; };
    const ReadOut readOuts[] = { { "bias2Label", 485, 308 }, { "bias1Label", 292, 308 },
                                 { "cathFrq1Label", 223, 295 }, { "cathFrq2Label", 415, 295 } };
    // clang-format on

    // Areas in the editor's units; every pixel inside counts.
    const auto darkest = [&] (juce::Rectangle<int> area) {
        float least = 255.0f;
        area = area * r;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                least = juce::jmin (least, luminance (pixels.at (x, y)));

        return least;
    };

    // Dark area in square units.
    const auto inkPixels = [&] (juce::Rectangle<int> area) {
        int count = 0;
        area = area * r;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                count += luminance (pixels.at (x, y)) < 110.0f ? 1 : 0;

        return count / (r * r);
    };

    const auto at = [&] (int x, int y) { return pixels.at (x * r, y * r); };

    for (const auto& f : fields)
    {
        SCOPED_TRACE (f.name);
        const juce::Rectangle<int> knob (f.x, f.textAbove ? f.y + 20 : f.y, 40, 20);
        const juce::Rectangle<int> text (f.x, f.textAbove ? f.y : f.y + 20, 40, 20);

        // Light ground without lines where the knob and the (at most 30 px wide) text go.
        EXPECT_GT (darkest (knob), 170.0f) << "a line crosses the knob";
        EXPECT_GT (darkest (text.withWidth (35)), 170.0f) << "a line crosses the value text";
        // The unit symbol follows the text at its height.
        EXPECT_GT (inkPixels ({ f.x + 35, text.getY() + 3, 24, 15 }), 12) << "no unit symbol after the value";
    }

    for (const auto& readOut : readOuts)
    {
        SCOPED_TRACE (readOut.name);
        EXPECT_GT (darkest ({ readOut.x, readOut.y + 2, 37, 20 }), 170.0f) << "a line crosses the read-out";
        EXPECT_GT (inkPixels ({ readOut.x + 37, readOut.y + 5, 22, 15 }), 12) << "no unit symbol after the read-out";
    }

    // A dark frame around a light paper panel; the top strip's panels are darker than paper.
    EXPECT_LT (luminance (at (2, 210)), 80.0f);
    EXPECT_LT (luminance (at (320, 414)), 80.0f);
    EXPECT_GT (luminance (at (600, 380)), 200.0f);
    EXPECT_LT (luminance (at (320, 88)), 80.0f) << "logo panel";
}

INSTANTIATE_TEST_SUITE_P (Resolutions, EditorImagesAt, ::testing::Values (1, 2),
                          [] (const auto& info) { return "x" + std::to_string (info.param); });

// The images at two pixels to the unit show what those at one show, drawn anew: reduced to half
// they are close to the one-pixel images, and they hold clearly more fine detail than those
// blown up to twice their size.
TEST (EditorImages, TwiceThePixelsShowTheSamePictureInFinerDetail)
{
    struct Case
    {
        const char* stem;
        double closeTo;
    };
    // The background's grain and brushing are drawn per pixel, so they differ most.
    const Case cases[] = { { "knob", 1.0 }, { "switch", 1.0 }, { "vumeter", 2.0 }, { "background", 4.0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stem);
        const auto single = decode (c.stem, 1);
        const auto twice = decode (c.stem, 2);
        ASSERT_TRUE (single.isValid() && twice.isValid());

        const auto reduced = twice.rescaled (single.getWidth(), single.getHeight(), juce::Graphics::highResamplingQuality);
        const double difference = testing_support::meanDifference (reduced, single);
        const double finer = testing_support::edgeEnergy (twice);
        const double blown = testing_support::edgeEnergy (testing_support::blownUp (single));
        std::cout << c.stem << ": reduced differs by " << difference << " per channel; edge energy " << finer
                  << " against " << blown << " blown up" << std::endl;

        EXPECT_LT (difference, c.closeTo) << "the same geometry at both resolutions";
        EXPECT_GT (finer, 1.5 * blown) << "drawn at the finer resolution, not scaled up";
    }
}

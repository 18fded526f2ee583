#include "tools/artwork/ArtworkCanvas.h"

namespace glowstage::artwork
{
juce::Image ArtworkCanvas::downsample (const juce::Image& large, int factor)
{
    const int width = large.getWidth() / factor;
    const int height = large.getHeight() / factor;
    juce::Image small (juce::Image::ARGB, width, height, true);

    const juce::Image::BitmapData src (large, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData dst (small, juce::Image::BitmapData::writeOnly);
    const int count = factor * factor;

    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            int a = 0, r = 0, g = 0, b = 0;

            for (int dy = 0; dy < factor; ++dy)
            {
                for (int dx = 0; dx < factor; ++dx)
                {
                    const auto* p = reinterpret_cast<const juce::PixelARGB*> (src.getPixelPointer (x * factor + dx, y * factor + dy));
                    a += p->getAlpha();
                    r += p->getRed();
                    g += p->getGreen();
                    b += p->getBlue();
                }
            }

            auto* q = reinterpret_cast<juce::PixelARGB*> (dst.getPixelPointer (x, y));
            q->setARGB ((juce::uint8) ((a + count / 2) / count), (juce::uint8) ((r + count / 2) / count),
                        (juce::uint8) ((g + count / 2) / count), (juce::uint8) ((b + count / 2) / count));
        }
    }

    return small;
}

static juce::uint8 offsetChannel (int value, int offset, int alpha)
{
    // Premultiplied: a channel may not exceed its pixel's alpha.
    return (juce::uint8) juce::jlimit (0, alpha, value + offset * alpha / 255);
}

static void offsetPixel (juce::PixelARGB& p, int offset)
{
    const int alpha = p.getAlpha();

    if (alpha == 0)
        return;

    p.setARGB (p.getAlpha(), offsetChannel (p.getRed(), offset, alpha), offsetChannel (p.getGreen(), offset, alpha),
               offsetChannel (p.getBlue(), offset, alpha));
}

void ArtworkCanvas::addGrain (juce::Image& image, juce::Rectangle<int> area, juce::int64 seed, int amount)
{
    juce::Random random (seed);
    area = area.getIntersection (image.getBounds());
    juce::Image::BitmapData data (image, juce::Image::BitmapData::readWrite);

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            offsetPixel (*reinterpret_cast<juce::PixelARGB*> (data.getPixelPointer (x, y)),
                         random.nextInt (2 * amount + 1) - amount);
}

void ArtworkCanvas::addBrushing (juce::Image& image, juce::Rectangle<int> area, juce::int64 seed, int amount)
{
    juce::Random random (seed);
    area = area.getIntersection (image.getBounds());
    juce::Image::BitmapData data (image, juce::Image::BitmapData::readWrite);

    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        // Each row drifts slowly with a fine grain on top: long horizontal streaks.
        float drift = (random.nextFloat() * 2.0f - 1.0f) * (float) amount;

        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            drift = drift * 0.97f + (random.nextFloat() * 2.0f - 1.0f) * (float) amount * 0.12f;
            const int offset = juce::roundToInt (drift * 0.8f) + random.nextInt (3) - 1;
            offsetPixel (*reinterpret_cast<juce::PixelARGB*> (data.getPixelPointer (x, y)), offset);
        }
    }
}

juce::Image ArtworkCanvas::blurred (const juce::Image& source, float sigma)
{
    const int radius = juce::jmax (1, (int) std::ceil (sigma * 3.0f));
    std::vector<float> kernel ((size_t) (2 * radius + 1));
    float sum = 0.0f;

    for (int i = -radius; i <= radius; ++i)
    {
        kernel[(size_t) (i + radius)] = std::exp (-(float) (i * i) / (2.0f * sigma * sigma));
        sum += kernel[(size_t) (i + radius)];
    }

    for (auto& k : kernel)
        k /= sum;

    const int width = source.getWidth();
    const int height = source.getHeight();
    std::vector<float> planes[2];
    planes[0].assign ((size_t) (width * height * 4), 0.0f);
    planes[1].assign ((size_t) (width * height * 4), 0.0f);

    {
        const juce::Image::BitmapData src (source.convertedToFormat (juce::Image::ARGB), juce::Image::BitmapData::readOnly);

        for (int y = 0; y < height; ++y)
        {
            for (int x = 0; x < width; ++x)
            {
                const auto* p = reinterpret_cast<const juce::PixelARGB*> (src.getPixelPointer (x, y));
                auto* out = &planes[0][(size_t) ((y * width + x) * 4)];
                out[0] = p->getAlpha();
                out[1] = p->getRed();
                out[2] = p->getGreen();
                out[3] = p->getBlue();
            }
        }
    }

    const auto pass = [&] (const std::vector<float>& in, std::vector<float>& out, int stepX, int stepY) {
        for (int y = 0; y < height; ++y)
        {
            for (int x = 0; x < width; ++x)
            {
                float acc[4] = { 0.0f, 0.0f, 0.0f, 0.0f };

                for (int i = -radius; i <= radius; ++i)
                {
                    const int sx = juce::jlimit (0, width - 1, x + i * stepX);
                    const int sy = juce::jlimit (0, height - 1, y + i * stepY);
                    const auto* p = &in[(size_t) ((sy * width + sx) * 4)];
                    const float k = kernel[(size_t) (i + radius)];

                    for (int c = 0; c < 4; ++c)
                        acc[c] += p[c] * k;
                }

                auto* q = &out[(size_t) ((y * width + x) * 4)];

                for (int c = 0; c < 4; ++c)
                    q[c] = acc[c];
            }
        }
    };

    pass (planes[0], planes[1], 1, 0);
    pass (planes[1], planes[0], 0, 1);

    juce::Image result (juce::Image::ARGB, width, height, true);
    juce::Image::BitmapData dst (result, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            const auto* p = &planes[0][(size_t) ((y * width + x) * 4)];
            const auto a = (juce::uint8) juce::jlimit (0, 255, juce::roundToInt (p[0]));
            const auto channel = [a] (float v) { return (juce::uint8) juce::jlimit (0, (int) a, juce::roundToInt (v)); };
            reinterpret_cast<juce::PixelARGB*> (dst.getPixelPointer (x, y))->setARGB (a, channel (p[1]), channel (p[2]), channel (p[3]));
        }
    }

    return result;
}

juce::Image ArtworkCanvas::filmstrip (int frameWidth, int frameHeight, int numFrames, int supersample, int resolution,
                                      const std::function<void (juce::Graphics&, int)>& paintFrame)
{
    const int pixelWidth = frameWidth * resolution;
    const int pixelHeight = frameHeight * resolution;
    juce::Image strip (juce::Image::ARGB, pixelWidth, pixelHeight * numFrames, true);
    juce::Graphics stripGraphics (strip);

    for (int i = 0; i < numFrames; ++i)
    {
        juce::Image large (juce::Image::ARGB, pixelWidth * supersample, pixelHeight * supersample, true);

        {
            juce::Graphics g (large);
            g.addTransform (juce::AffineTransform::scale ((float) (supersample * resolution)));
            paintFrame (g, i);
        }

        stripGraphics.drawImageAt (downsample (large, supersample), 0, i * pixelHeight);
    }

    return strip;
}

bool ArtworkCanvas::writePng (const juce::Image& image, const juce::File& file)
{
    // FileOutputStream appends to an existing file; start from nothing.
    if (file.exists() && ! file.deleteFile())
        return false;

    juce::FileOutputStream stream (file);

    if (! stream.openedOk())
        return false;

    juce::PNGImageFormat png;
    return png.writeImageToStream (image, stream) && (stream.flush(), stream.getStatus().wasOk());
}
} // namespace glowstage::artwork

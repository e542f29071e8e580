#pragma once

#include "testing/sheet_geometry.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

// The program's random sequence as documented: PCG32 (XSH RR) from the state
// 0x853c49e6748fea9b with the increment 1442695040888963407, each value the
// top 24 bits of an output over 2^24. Written here from that description.
class DocumentedRandom {
public:
    float next() {
        const uint64_t old = state_;
        state_ = old * 6364136223846793005ULL + 1442695040888963407ULL;
        const uint32_t shifted = static_cast<uint32_t>(((old >> 18u) ^ old) >> 27u);
        const uint32_t turn = static_cast<uint32_t>(old >> 59u);
        const uint32_t output = (shifted >> turn) | (shifted << ((32u - turn) & 31u));
        return static_cast<float>(output >> 8) / 16777216.0f;
    }
    void skip(long count) {
        for (long i = 0; i < count; ++i)
            next();
    }

private:
    uint64_t state_ = 0x853c49e6748fea9bULL;
};

// The pollen grain's values and the lattice as the window's rules set them,
// step by step, worked out here from the rules alone.
struct PollenByTheRules {
    // Full-scale and tenth-scale shape values, in the order of the table of the object.
    struct Shape {
        float radius[6];
        float axisDist[5];
        float sideOffset[2];
    };
    Shape full{{84, 84, 66, 50, 70, 60}, {30, 60, 90, 130, 120}, {-90, -45}};
    Shape tenth{};
    int dx = 50, dy = 50;
    float da = 0;
    long randomValuesTaken = 0;  // by the lattice passes so far

    PollenByTheRules() { scale(1); }

    void scale(float factor) {
        const Shape base{{84, 84, 66, 50, 70, 60}, {30, 60, 90, 130, 120}, {-90, -45}};
        for (int i = 0; i < 6; ++i)
            full.radius[i] = base.radius[i] * factor;
        for (int i = 0; i < 5; ++i)
            full.axisDist[i] = base.axisDist[i] * factor;
        for (int i = 0; i < 2; ++i)
            full.sideOffset[i] = base.sideOffset[i] * factor;
        for (int i = 0; i < 6; ++i)
            tenth.radius[i] = full.radius[i] / 10;
        for (int i = 0; i < 5; ++i)
            tenth.axisDist[i] = full.axisDist[i] / 10;
        for (int i = 0; i < 2; ++i)
            tenth.sideOffset[i] = full.sideOffset[i] / 10;
    }
    long previewNodes() const { return long(460 / dx + 1) * long(460 / dy + 1); }

    void apply(const kit::testing::UserStep& step) {
        const auto is = [&](const char* name) { return std::strcmp(step.control, name) == 0; };
        if (is("HScroll2"))
            scale(static_cast<float>(step.value / 100.0));
        // Each lattice pass takes two values per node, three where it turns the copies.
        if (is("HScroll7")) {
            dx = step.value;
            randomValuesTaken += 2 * previewNodes();
        } else if (is("HScroll8")) {
            dy = step.value;
            randomValuesTaken += 2 * previewNodes();
        } else if (is("HScroll9") || is("HScroll10")) {
            randomValuesTaken += 3 * previewNodes();
        } else if (is("HScroll11")) {
            da = static_cast<float>(step.value / 100.0);
            randomValuesTaken += 3 * previewNodes();
        }
    }
    static PollenByTheRules after(const std::vector<kit::testing::UserStep>& steps) {
        PollenByTheRules pollen;
        for (const kit::testing::UserStep& step : steps)
            pollen.apply(step);
        return pollen;
    }

    // The angle of printed copy number `copy`: each copy takes x, y and then its angle.
    float printedAngle(long copy) const {
        DocumentedRandom random;
        random.skip(randomValuesTaken + 3 * copy + 2);
        return static_cast<float>((1.0 - 2.0 * random.next()) * da + 3.14);
    }

    // The eleven circles of a copy centred on (cx, cy) with angle `angle`.
    std::vector<kit::testing::SheetFigure> circles(double cx, double cy, float angle) const {
        const float c = static_cast<float>(std::cos(static_cast<double>(angle)));
        const float s = static_cast<float>(std::sin(static_cast<double>(angle)));
        const Shape& v = full;
        struct Place {
            const char* name;
            double along, across;  // along the axis (c, s) and across it (s, -c)
            float radius;
        };
        const Place places[11] = {
            {"central circle", 0, 0, v.radius[0]},
            {"pair 1, ahead", v.axisDist[0], 0, v.radius[1]},
            {"pair 1, behind", -v.axisDist[0], 0, v.radius[1]},
            {"pair 2, ahead", v.axisDist[1], 0, v.radius[2]},
            {"pair 2, behind", -v.axisDist[1], 0, v.radius[2]},
            {"pair 3, ahead", v.axisDist[2], 0, v.radius[3]},
            {"pair 3, behind", -v.axisDist[2], 0, v.radius[3]},
            {"side pair 4, ahead", v.axisDist[3], v.sideOffset[0], v.radius[4]},
            {"side pair 4, behind", -v.axisDist[3], v.sideOffset[0], v.radius[4]},
            {"side pair 5, ahead", v.axisDist[4], v.sideOffset[1], v.radius[5]},
            {"side pair 5, behind", -v.axisDist[4], v.sideOffset[1], v.radius[5]},
        };
        std::vector<kit::testing::SheetFigure> figures;
        for (size_t i = 0; i < 11; ++i) {
            const Place& p = places[i];
            kit::testing::SheetFigure figure{
                p.name, cx + p.along * c + p.across * s, cy + p.along * s - p.across * c, p.radius, p.radius, {}};
            // The printed grain is the black union of its disks.
            for (size_t other = 0; other < 11; ++other)
                if (other != i)
                    figure.hiddenBy.push_back(other);
            figures.push_back(figure);
        }
        return figures;
    }
};

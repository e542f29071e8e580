#pragma once

#include "kit/core/numbers.h"
#include "kit/core/sine_cosine.h"
#include "kit/core/surface.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

namespace kit {

struct LatticeParams {
    int16_t dx = 50;  // pitch in canvas units
    int16_t dy = 50;
    float stx = 0;  // jitter amplitudes in canvas units
    float sty = 0;
    float da = 0;  // angle amplitude in radians
};

// The pollen object's orientation: the angle and the cosine and sine that the
// renderings read, each computed from the stored single-precision angle.
struct Orientation {
    float angle = 0;
    float cosA = 0;
    float sinA = 0;
    void set(float newAngle) {
        angle = newAngle;
        const SineCosine turn = sineCosine(angle);
        cosA = turn.cosine;
        sinA = turn.sine;
    }
};

// Node counters and the centre of the copy being drawn. CentreT is int16_t
// where centres are rounded to whole units, float where they stay real.
template <class CentreT>
struct LatticeNodes {
    int16_t gridX = 0;
    int16_t gridY = 0;
    CentreT cellX{};
    CentreT cellY{};
};

enum class LatticeTrigger {
    Command2Click,
    HScroll7Change,   // dx
    HScroll8Change,   // dy
    HScroll9Change,   // stx
    HScroll10Change,  // sty
    HScroll11Change,  // da
};

enum class CopyCentre {
    Node,             // regular pass: the node itself, no random values
    FullWidthJitter,  // (1 - 2r) * amplitude
    HalfWidthJitter,  // (r - 0.5) * amplitude
};

// What one trigger of one program draws.
struct TriggerRow {
    LatticeTrigger trigger;
    CopyCentre centre;
    bool newAngle;  // a random orientation per copy (a third random value)
};

// Which variables a regular pass counts with: the copy centre itself, leaving
// it at the loop's end values, or the node counters, leaving the centre alone.
enum class RegularCounter { CopyCentre, Node };

struct LatticeTable {
    std::span<const TriggerRow> rows;
    RegularCounter regularCounter;
    const TriggerRow& rowFor(LatticeTrigger trigger) const;
};

// Stores a lattice slider's value in its parameter and returns the read-out text.
std::string setLatticeParameter(LatticeParams& params, LatticeTrigger trigger, int sliderValue);

inline double jitterOffset(CopyCentre form, float r, float amplitude) {
    const double rd = r, ad = amplitude;
    return form == CopyCentre::HalfWidthJitter ? (rd - 0.5) * ad : (1.0 - 2.0 * rd) * ad;
}

// The orientation of a randomly turned copy: (1 - 2r) * da + 3.14.
inline float randomAngle(float r, float da) {
    return static_cast<float>((1.0 - 2.0 * static_cast<double>(r)) * static_cast<double>(da) + 3.14);
}

template <class CentreT>
CentreT storeCentre(double value) {
    if constexpr (std::is_same_v<CentreT, int16_t>)
        return roundToInt16(value);
    else
        return static_cast<CentreT>(value);
}

// One pass over the nodes of Picture2, column by column from -230 while at
// most 230. draw(cx, cy) draws the copy centred on (cx, cy), the values that
// the pass has just stored in the node or centre variables. Random is the
// program's RandomSequence, or anything else with its nextRandom().
template <class CentreT, class Random, class Draw>
void latticePass(const TriggerRow& row, RegularCounter counter, const LatticeParams& params,
                 LatticeNodes<CentreT>& nodes, Random& random, Orientation* orientation, Draw&& draw) {
    constexpr int16_t first = -230, last = 230;
    if (row.centre == CopyCentre::Node) {
        if constexpr (std::is_same_v<CentreT, int16_t>) {
            if (counter == RegularCounter::CopyCentre) {
                for (nodes.cellX = first; nodes.cellX <= last; nodes.cellX = add16(nodes.cellX, params.dx))
                    for (nodes.cellY = first; nodes.cellY <= last; nodes.cellY = add16(nodes.cellY, params.dy))
                        draw(static_cast<float>(nodes.cellX), static_cast<float>(nodes.cellY));
                return;
            }
        }
        for (nodes.gridX = first; nodes.gridX <= last; nodes.gridX = add16(nodes.gridX, params.dx))
            for (nodes.gridY = first; nodes.gridY <= last; nodes.gridY = add16(nodes.gridY, params.dy))
                draw(static_cast<float>(nodes.gridX), static_cast<float>(nodes.gridY));
        return;
    }
    // The random values and turns of the next nodes of a column are drawn in
    // a run of their own, for the latency of each turn's sine and cosine to
    // overlap the next one's rather than hold up the drawing. The values are
    // the same, drawn in the same order, and the sequence takes each node's
    // state as that node comes; draw must draw no random value of its own.
    const bool turned = row.newAngle && orientation;
    struct Ahead {
        float jitterX = 0, jitterY = 0;
        Orientation turn;
        Random after;
    };
    constexpr int kAhead = 16;
    std::vector<Ahead> ahead(kAhead, Ahead{0, 0, {}, random});
    int taken = 0, drawn = 0;
    auto drawAhead = [&] {
        Random sequence = random;
        const int remaining = params.dy > 0 ? (last - nodes.gridY) / params.dy + 1 : kAhead;
        drawn = std::min(remaining, kAhead);
        for (int i = 0; i < drawn; ++i) {
            Ahead& node = ahead[static_cast<size_t>(i)];
            node.jitterX = sequence.nextRandom();
            node.jitterY = sequence.nextRandom();
            if (turned)
                node.turn.set(randomAngle(sequence.nextRandom(), params.da));
            node.after = sequence;
        }
        taken = 0;
    };
    for (nodes.gridX = first; nodes.gridX <= last; nodes.gridX = add16(nodes.gridX, params.dx)) {
        taken = drawn = 0;
        for (nodes.gridY = first; nodes.gridY <= last; nodes.gridY = add16(nodes.gridY, params.dy)) {
            if (taken == drawn)
                drawAhead();
            const Ahead& node = ahead[static_cast<size_t>(taken++)];
            random = node.after;
            const double x = nodes.gridX + jitterOffset(row.centre, node.jitterX, params.stx);
            const double y = nodes.gridY + jitterOffset(row.centre, node.jitterY, params.sty);
            if (turned)
                *orientation = node.turn;
            nodes.cellX = storeCentre<CentreT>(x);
            nodes.cellY = storeCentre<CentreT>(y);
            draw(static_cast<float>(nodes.cellX), static_cast<float>(nodes.cellY));
        }
    }
}

// A program's lattice preview: its parameters, node variables and trigger rows.
template <class CentreT>
class Lattice {
public:
    explicit Lattice(LatticeTable table) : table_(table) {}

    LatticeParams params;
    LatticeNodes<CentreT> nodes;

    // Slider triggers: the parameter and the text of its read-out.
    std::string setParameter(LatticeTrigger trigger, int sliderValue) {
        return setLatticeParameter(params, trigger, sliderValue);
    }

    // The rest of a trigger: the program's prelude, the clearing of Picture2
    // and the pass that the trigger's row asks for.
    template <class Prelude, class Draw>
    void redraw(LatticeTrigger trigger, Canvas& picture2, RandomSequence& random, Orientation* orientation,
                Prelude&& prelude, Draw&& draw) {
        const TriggerRow& row = table_.rowFor(trigger);
        prelude();
        picture2.Cls();
        const CanvasPass pass(picture2);
        latticePass(row, table_.regularCounter, params, nodes, random, orientation, draw);
    }

private:
    LatticeTable table_;
};

}  // namespace kit

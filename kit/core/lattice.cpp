/*
 * Finds the row that says what a trigger draws, and turns a slider value into a parameter and its
 * read-out. Pitches and jitter amplitudes are shown at ten times the stored value, the angle as
 * stored.
 */
#include "kit/core/lattice.h"

#include <stdexcept>

namespace kit {

const TriggerRow& LatticeTable::rowFor(LatticeTrigger trigger) const {
    for (const TriggerRow& row : rows)
        if (row.trigger == trigger)
            return row;
    throw std::logic_error("this program has no lattice trigger of that kind");
}

std::string setLatticeParameter(LatticeParams& params, LatticeTrigger trigger, int sliderValue) {
    switch (trigger) {
        case LatticeTrigger::HScroll7Change:
            params.dx = static_cast<int16_t>(sliderValue);
            // The pitch is already stored when this product is checked: 3276 reads 32760, while
            // 3277 throws OverflowError and leaves the new pitch in place.
            return formatInt16(mul16(params.dx, 10));
        case LatticeTrigger::HScroll8Change:
            params.dy = static_cast<int16_t>(sliderValue);
            return formatInt16(mul16(params.dy, 10));
        case LatticeTrigger::HScroll9Change:
            params.stx = static_cast<float>(sliderValue);
            return formatSingle(params.stx * 10.0f);
        case LatticeTrigger::HScroll10Change:
            params.sty = static_cast<float>(sliderValue);
            return formatSingle(params.sty * 10.0f);
        case LatticeTrigger::HScroll11Change:
            // The slider counts hundredths of a radian, so 157 gives 1.57.
            params.da = static_cast<float>(sliderValue / 100.0);
            return formatSingle(params.da);
        case LatticeTrigger::Command2Click:
            break;
    }
    throw std::logic_error("the start button sets no lattice parameter");
}

}  // namespace kit

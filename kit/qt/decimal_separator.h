#pragma once

namespace kit {

// Sets the decimal separator of the read-outs from the system locale.
void useSystemDecimalSeparator();

}  // namespace kit

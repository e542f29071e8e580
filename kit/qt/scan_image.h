#pragma once

#include "kit/core/scan_check.h"

#include <QString>

namespace kit {

// A scan read from a file, or what kept it from reading.
struct ScanImage {
    GreyScan scan;
    bool resolutionFromFile = false;  // else it was given
    bool needsResolution = false;     // the file states none and none was given
    QString error;                    // empty when it read
};

// Reads a PNG, TIFF or JPEG (or any picture Qt reads) as 8-bit grey, with the
// resolution the file states, or `dpi` across and down where it is above 0.
// A file that states none (or Qt's default, which a scanner never writes)
// needs `dpi`.
ScanImage readScanImage(const QString& fileName, double dpi = 0);

// Reads the rows of a sheet's record from a CSV file.
RecordTable readRecordFile(const QString& fileName);

}  // namespace kit

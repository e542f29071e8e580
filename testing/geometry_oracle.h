#pragma once

#include "testing/paper_picture.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace kit::testing {

// A circle or an axis-aligned ellipse on paper, in millimetres from the
// paper's top left corner: its centre and its half-axes across and down.
struct PaperEllipse {
    double x = 0;
    double y = 0;
    double across = 0;
    double down = 0;
};

// A figure of a printed copy: an ellipse that is either the outline of a
// filled disk (ink inside, paper outside) or the rim of a hole (paper inside).
// `others` are the figures that may hide parts of it (the other disks of the
// same copy); only the parts of its outline outside them are measured.
struct ExpectedFigure {
    QString name;
    PaperEllipse ellipse;
    std::vector<PaperEllipse> others;
};

// What the picture shows of a figure: its outline measured where the picture
// changes between ink and paper (at mid-grey, between two neighbouring
// pixels), within `band` mm of the expected outline, and an ellipse fitted to
// it (a circle, for a circle of which less than three quarters show); nothing
// when less than a sixth of the outline shows.
struct MeasuredFigure {
    PaperEllipse ellipse;
    int points = 0;
    double coveredDegrees = 0;
};
std::optional<MeasuredFigure> measureFigure(const PaperPicture& picture, const ExpectedFigure& expected,
                                            double band = 0.15);

// How much of the expected outline lies outside its `others`, in degrees:
// whether a figure can be measured at all.
double exposedDegrees(const ExpectedFigure& expected);

// How closely the figures that could be measured matched.
struct GeometrySummary {
    int measured = 0;
    int hidden = 0;  // less than a sixth of their outline exposed
    double worstCentreMm = 0;
    double worstHalfAxisMm = 0;
    QString text() const;
};

// Empty when the picture shows every figure within the tolerances: centres
// within `centreMm`, half-axes within `radiusMm` or one device pixel; otherwise
// one line per figure that is not, with what was expected and measured.
// Figures of which less than a sixth of the outline is exposed are skipped.
QStringList geometryFaults(const PaperPicture& picture, const std::vector<ExpectedFigure>& figures,
                           GeometrySummary* summary = nullptr, double centreMm = 0.05, double radiusMm = 0.02);

}  // namespace kit::testing

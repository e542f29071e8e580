#pragma once

#include "kit/core/scan_check.h"
#include "kit/qt/scale_check.h"

#include <QDialog>
#include <QImage>

#include <memory>

class QLabel;
class QProgressBar;
class QThread;

namespace kit {

// The scan with the record's copies where the fit puts them, each copy's
// distance left after the fit drawn as an arrow from there to the blob found,
// magnified so that the longest is a few pixels long; at most `longestSide`
// pixels wide or high. `magnified` says by how much.
inline constexpr int kPictureSide = 560;
QImage scanCheckPicture(const GreyScan& scan, const ScanCheck& check, int longestSide, double* magnified = nullptr);

// A check of a scan against a sheet's record, run in a thread of its own
// while the dialog shows its progress; then the figures and the picture.
// Closing it while the check runs waits for the check's end.
class ScanCheckDialog : public QDialog {
    Q_OBJECT

public:
    ScanCheckDialog(QWidget* parent, const QString& program, const QString& scanName, GreyScan scan, ScanRecord record);
    ~ScanCheckDialog() override;

    // The check once it is done; nullptr while it runs.
    const ScanCheck* result() const { return done_ ? result_.get() : nullptr; }

signals:
    void checked();

private:
    void showResult();

    std::shared_ptr<const GreyScan> scan_;
    ScanRecord record_;
    std::shared_ptr<ScanCheck> result_;
    bool done_ = false;
    QThread* worker_;
    QLabel* status_;
    QProgressBar* progress_;
    QLabel* figures_;
    QLabel* picture_;
};

}  // namespace kit

#pragma once

#include "kit/core/errors.h"
#include "kit/core/lattice.h"
#include "kit/qt/print_button_tip.h"
#include "kit/qt/print_job.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <utility>
#include <vector>

class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QScrollArea;
class QStatusBar;
class QTimer;
class QToolButton;

namespace kit {

class Slider;

// What a window's own colours are under any desktop theme: a light palette,
// with the roles that its form sets kept.
QPalette ownPalette(const QPalette& form);

// A page read-out without the default printer's paper: the short cause in
// the box, the whole message, with how to set up a printer where there is
// none, in its tooltip and accessible description.
void showReadoutWithoutPaper(QLineEdit& readout, PrinterError::Cause cause, const std::string& message);

// Puts around a window's fixed layout what every user of it needs: the
// window's own light colours whatever the desktop's theme; the layout in a
// scroll area, so that a screen smaller than the layout never cuts it off;
// read-outs above any caption that reaches into them; and a status line under
// the layout, read by screen readers, that says what the next press of the
// print button prints and what the last press did. What the next press prints
// comes from the print button's tooltip, so that the two always agree; the
// tooltip's time limits hold for it too. At the right of the status line a
// menu button (F10, or Tab) holds everything the print button's context menu
// holds, and "About". For screen readers the window is a frame, each slider's
// value reads as its read-out shows it with its unit, and what the last press
// or save did is announced from the status line; the focus starts on the
// form's first control. Made right after the form is set up.
class WindowFrame : public QObject {
    Q_OBJECT

public:
    WindowFrame(QWidget& window, QPushButton& printButton, std::function<LatticeParams()> params);

    // A press of the print button: `print` returns what it sent. The status
    // line says what happened; an error goes on to the event boundary.
    template <class Print>
    void press(Print&& print) {
        try {
            printed(print());
        } catch (const AbandonedError&) {
            throw;
        } catch (const RuntimeError& error) {
            notPrinted(error);
            throw;
        }
    }

    PrintButtonTip& tip() { return *tip_; }
    // The default printer's paper, asked now within the tooltip's limit (the
    // status line shows the answer too); nullptr without one, and then
    // tip().failureCause() and tip().failure() say why.
    const DefaultPaper* currentPaper();
    QStatusBar& statusLine() { return *statusLine_; }
    QScrollArea& scrollArea() { return *scrollArea_; }

    // Says in the status line of `window`, in place of what the last press
    // did, what was done last (a save, or why nothing was saved).
    static void tell(QWidget& window, const QString& outcome);

    // How often the default printer is asked again while the window shows.
    static constexpr std::chrono::seconds kAskEvery = PrintButtonTip::kKeep;
    // How long the controls rest before the next sheet's copies are counted.
    static constexpr std::chrono::milliseconds kSettle{150};

signals:
    // The default printer answered again: tip().paper() has its paper, or
    // tip().failureCause() why there is none.
    void printerAnswered();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void printed(const PrintReceipt& receipt);
    void notPrinted(const RuntimeError& error);
    void askPrinter();
    void showNextPress(const QString& next);
    void tellLast(const QString& outcome);
    void fitToScreen();
    void showValueTexts();
    void fillMenu();
    void showAbout();

    QWidget& window_;
    QPushButton& printButton_;
    PrintButtonTip* tip_;
    QScrollArea* scrollArea_;
    QStatusBar* statusLine_;
    QLabel* statusText_;
    QToolButton* menuButton_;
    QMenu* menu_;
    QAction* about_;
    QTimer* askTimer_;
    QWidget* firstControl_ = nullptr;
    std::function<LatticeParams()> params_;
    // Each slider with the read-out that shows its value.
    std::vector<std::pair<Slider*, QLineEdit*>> readouts_;
    QTimer* settled_;
    QString lastPress_;
    bool fitted_ = false;
};

}  // namespace kit

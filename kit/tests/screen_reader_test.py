"""Sacculo's window as a screen reader reads it, through the accessibility bus
(AT-SPI): the window is a frame with the focus on a control of the form, each
slider's value text after a change, the status line's announcements after a
press and after a save, and the menu button with its entries.

Run by screen_reader_test.sh in a session with the program started, a private
default printer and a home folder of its own:
    screen_reader_test.py <home folder>
"""

import os
import re
import subprocess
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, Gio, GLib  # noqa: E402

failures = []


def fail(message):
    failures.append(message)
    print("FAIL: " + message, flush=True)


def pump(seconds):
    """Lets events come in for `seconds`."""
    end = time.monotonic() + seconds
    context = GLib.MainContext.default()
    while time.monotonic() < end:
        while context.iteration(False):
            pass
        time.sleep(0.02)


def wait_for(what, seconds=15):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        found = what()
        if found:
            return found
        pump(0.1)
    return what()


def program(name):
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is not None and app.get_name() == name:
            return app
    return None


def nodes(node, depth=0):
    if node is None or depth > 14:
        return
    if depth == 0:
        # Windows come and go (menus, dialogs): the tree is asked anew.
        node.clear_cache()
    yield node
    for i in range(node.get_child_count()):
        yield from nodes(node.get_child_at_index(i), depth + 1)


def find(root, role, name=None):
    for node in nodes(root):
        if node.get_role() == role and (name is None or node.get_name() == name):
            return node
    return None


def text_of(node):
    return Atspi.Text.get_text(node, 0, -1)


# A press of a button answers at once and clicks a moment later; the action is
# asked for without waiting for its answer all the same, since a click whose
# handler opens a dialog would hold the answer until the dialog closes.
a11y_address = Gio.bus_get_sync(Gio.BusType.SESSION, None).call_sync(
    "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", None,
    GLib.VariantType("(s)"), Gio.DBusCallFlags.NONE, -1, None).unpack()[0]
a11y_bus = Gio.DBusConnection.new_for_address_sync(
    a11y_address,
    Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
    None, None)


def press_without_waiting(node):
    a11y_bus.call(node.app.bus_name, node.path, "org.a11y.atspi.Action", "DoAction",
                  GLib.Variant("(i)", (0,)), None, Gio.DBusCallFlags.NONE, 60000, None, None)


def give_keyboard_to_window():
    subprocess.run(["xdotool", "search", "--sync", "--name", "^Sacculo$", "windowfocus", "--sync"], check=False,
                   timeout=30)


def keys(*names):
    """Real key presses on the window, which has the keyboard."""
    subprocess.run(["xdotool", "key", "--clearmodifiers"] + list(names), check=True, timeout=30)


announced = []
descriptions = []


def heard(event):
    if event.type.startswith("object:text-changed:insert") and event.source.get_role() == Atspi.Role.STATUS_BAR:
        announced.append(str(event.any_data))
    elif event.type.startswith("object:property-change:accessible-description"):
        descriptions.append((event.source.get_name(), event.source.get_description()))




def announcement(pattern, seconds=20):
    def found():
        return next((said for said in announced if re.search(pattern, said)), None)
    said = wait_for(found, seconds)
    if not said:
        fail("no announcement matching %r from the status line; heard %r" % (pattern, announced))
    return said


home = sys.argv[1]
app = wait_for(lambda: program("sacculo"), 30)
if app is None:
    print("FAIL: sacculo does not show on the accessibility bus")
    sys.exit(1)

# Listening starts once the program is on the bus: its bridge then hears of
# every new listener, and sends the events that someone listens to.
listener = Atspi.EventListener.new(heard)
listener.register("object:text-changed:insert")
listener.register("object:property-change:accessible-description")

window = wait_for(lambda: find(app, Atspi.Role.FRAME, "Sacculo"))
if window is None:
    fail("the window is not a frame named Sacculo: %r" % [(n.get_role_name(), n.get_name()) for n in nodes(app)][:3])

# The focus at start-up is on a control of the form, never on the scroll area,
# once the window has the keyboard (there is no window manager to give it).
give_keyboard_to_window()
focused = wait_for(lambda: next((n for n in nodes(app)
                                 if n.get_state_set().contains(Atspi.StateType.FOCUSED)), None))
if focused is None or focused.get_role() not in (Atspi.Role.PUSH_BUTTON, Atspi.Role.SLIDER):
    fail("the focus at start-up is on %r" % (focused and (focused.get_role_name(), focused.get_name())))

status = find(app, Atspi.Role.STATUS_BAR)
status_text = wait_for(lambda: next((n for n in nodes(status) if n.get_role() == Atspi.Role.STATUS_BAR
                                     and "Text" in n.get_interfaces()), None))
if status_text is None:
    print("FAIL: the status line has no text for screen readers")
    sys.exit(1)
summary = wait_for(lambda: re.search(r"1 unit = ([0-9.]+) \u00b5m across, ([0-9.]+) \u00b5m down",
                                     text_of(status_text)), 30)
if not summary:
    print("FAIL: the status line names no printer's paper: %r" % text_of(status_text))
    sys.exit(1)
across_mm, down_mm = float(summary.group(1)) / 1000, float(summary.group(2)) / 1000


# While nothing changes, the printer is asked again every 5 s: no description
# is sent again for that.
pump(1)
descriptions.clear()
pump(11)
if descriptions:
    fail("descriptions sent again without a change: %r" % descriptions[:4])


def lengths(units, mm_per_unit):
    return "%d units, %s mm" % (units, ("%.1f" % round(units * mm_per_unit, 1)))


# Each slider: the value set as a screen reader sets it, and the text it then
# reads: the read-out's value with its unit; the lattice's lengths are ten
# times the slider's on the sheet.
sliders = [
    ("relative size", 150, "1.5 x"),
    ("dx", 60, lengths(600, across_mm)),
    ("dy", 70, lengths(700, down_mm)),
    ("stx", 20, lengths(200, across_mm)),
    ("sty", 30, lengths(300, down_mm)),
    ("da", 157, "1.57 rad"),
]
for name, value, expected in sliders:
    slider = find(app, Atspi.Role.SLIDER, name)
    if slider is None:
        fail("no slider named %r" % name)
        continue
    Atspi.Value.set_current_value(slider, value)
    shown = wait_for(lambda: text_of(slider) == expected and expected, 5)
    if not shown:
        fail("slider %r at %d reads %r, not %r" % (name, value, text_of(slider), expected))

# The menu button at the right of the status line, with the print button's
# context menu and About, each naming its shortcut.
menu_button = find(status, Atspi.Role.PUSH_BUTTON, "menu")
if menu_button is None:
    menu_button = next((n for n in nodes(status) if n.get_name() == "menu"), None)
if menu_button is None:
    print("FAIL: no menu button in the status line")
    sys.exit(1)
# Its entries are in the button's menu, found without opening it.
menu = next((n for n in nodes(menu_button) if n.get_role() in (Atspi.Role.MENU, Atspi.Role.POPUP_MENU)), None)
entries = {}
if menu is None:
    fail("the menu button opens no menu")
else:
    for i in range(menu.get_child_count()):
        item = menu.get_child_at_index(i)
        if item.get_role() == Atspi.Role.MENU_ITEM and item.get_name():
            entries[item.get_name()] = (item, Atspi.Action.get_key_binding(item, 0))
expected_entries = {
    "Save sheet as PDF...": "Ctrl+S",
    "Save the printed sheet...": "Ctrl+Shift+S",
    "Print this sheet again": None,
    "About Sacculo...": None,
}
for name, shortcut in expected_entries.items():
    if name not in entries:
        fail("the menu has no entry %r; it has %r" % (name, sorted(entries)))
    elif shortcut and shortcut.lower().replace("+", "") not in re.sub(r"[<>+ ]", "", entries[name][1]).lower():
        fail("the menu entry %r names the shortcut %r, not %s" % (name, entries[name][1], shortcut))

# Tab reaches the menu button: it is the last stop, just before the first control.
if focused is not None:
    keys("shift+Tab")
    if not wait_for(lambda: menu_button.get_state_set().contains(Atspi.StateType.FOCUSED), 5):
        fail("shift+Tab from the first control does not reach the menu button")
    keys("Tab")
    if not wait_for(lambda: focused.get_state_set().contains(Atspi.StateType.FOCUSED), 5):
        fail("Tab from the menu button does not come back to the first control")

# F10 opens the menu (a real key press: Qt's bridge answers no question while
# an action it was asked for runs a menu or dialog of its own), Escape closes it.
if menu is not None:
    keys("F10")
    if not wait_for(lambda: menu.get_state_set().contains(Atspi.StateType.SHOWING), 10):
        fail("F10 does not open the menu")
    keys("Escape")

# A save by the shortcut its menu entry names: the dialog suggests the file in
# the documents folder; its Save button writes it, and the status line
# announces what it wrote where.
if menu is not None:
    wait_for(lambda: not any(n.get_role() in (Atspi.Role.MENU, Atspi.Role.POPUP_MENU) for n in nodes(app)), 5)
    keys("ctrl+s")
    dialog = wait_for(lambda: find(app, Atspi.Role.DIALOG))
    save = dialog and wait_for(lambda: find(dialog, Atspi.Role.PUSH_BUTTON, "Save"))
    if not save:
        fail("the save dialog with its Save button does not show")
    else:
        press_without_waiting(save)
        folder = os.path.join(home, "Documents")
        said = announcement(r"(^|[\n\u2029])Saved sacculo-sheet\.pdf, sacculo-sheet\.csv and sacculo-sheet\.json in " + re.escape(folder) + r"\.$")
        for name in ("sacculo-sheet.pdf", "sacculo-sheet.csv", "sacculo-sheet.json"):
            if said and not os.path.getsize(os.path.join(folder, name)):
                fail("the announced file %s is empty" % name)

# Saving the printed sheet before any press saves nothing: the status line says why
# (and the error box, closed by its key, says it too). The keyboard goes back
# to the window, which no window manager gives it when the dialog closes.
announced.clear()
give_keyboard_to_window()
keys("ctrl+shift+s")
if announcement(r"(^|[\n\u2029])Nothing was saved: No sheet has been printed since the program started"):
    keys("Return")
    wait_for(lambda: find(app, Atspi.Role.DIALOG) is None and find(app, Atspi.Role.ALERT) is None, 10)

# A press of the print button, as a screen reader presses it: the status line
# announces where the sheet went.
announced.clear()
printer = find(app, Atspi.Role.PUSH_BUTTON, "print out")
if printer is None:
    fail("no print button")
else:
    if "one sheet with " not in printer.get_description():
        fail("the print button's description does not say one sheet: %r" % printer.get_description())
    press_without_waiting(printer)
    announcement(r"(^|[\n\u2029])Last press: sent to sheet as job \d+: \d+ cop(y|ies) on A4", 60)

if failures:
    sys.exit(1)
print("the window, %d sliders, the menu's %d entries and both announcements read as a screen reader reads them"
      % (len(sliders), len(entries)))

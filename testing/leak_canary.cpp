// A process that loses a list of CUPS options the way a job that forgot to
// free its own would. Run under the tests' leak suppressions, the sanitizers
// must report it: a suppression broad enough to hide it would hide the same
// leak in the print path.

#include <cups/cups.h>

#include <cstdio>
#include <thread>

int main() {
    // Built on a thread that has ended by the leak check, so that no register
    // or stack of a live thread still points at the list.
    std::thread([] {
        cups_option_t* options = nullptr;
        int optionCount = 0;
        optionCount = cupsAddOption("media", "iso_a4_210x297mm", optionCount, &options);
        optionCount = cupsAddOption("print-scaling", "none", optionCount, &options);
        std::printf("%d options built and not freed\n", optionCount);
    }).join();
    return 0;
}

#include "kit/qt/print_destination.h"

#include "kit/core/errors.h"
#include "kit/core/numbers.h"
#include "kit/core/page.h"
#include "kit/qt/cups_connection.h"
#include "kit/qt/print_messages.h"
#include "kit/qt/queue_state.h"

#include <cups/cups.h>
#include <cups/ppd.h>
#include <cups/pwg.h>

#include <strings.h>
#include <unistd.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <utility>

namespace kit {

namespace {

constexpr double kPointsPerHundredthMm = 72.0 / 2540.0;
constexpr double kTwipsPerHundredthMm = 1440.0 / 2540.0;

struct DestDeleter {
    void operator()(cups_dest_t* dest) const { cupsFreeDests(1, dest); }
};
struct DestInfoDeleter {
    void operator()(cups_dinfo_t* info) const { cupsFreeDestInfo(info); }
};
using DestPtr = std::unique_ptr<cups_dest_t, DestDeleter>;
using DestInfoPtr = std::unique_ptr<cups_dinfo_t, DestInfoDeleter>;

// A paper by the name a job gives it and its size in hundredths of a
// millimetre, with the margins of its driver where it says them.
struct Media {
    std::string name;
    int width = 0;
    int length = 0;
    std::optional<cups_size_t> margins;
    // The size in points where the queue's PPD gives it, which its filters
    // lay the job out on; otherwise the hundredths of a millimetre above.
    std::optional<QSizeF> driverPoints;
};

std::string quoted(const char* name) { return std::string("\"") + name + "\""; }
std::string quoted(const std::string& name) { return quoted(name.c_str()); }
std::string outsideQuoted(const std::string& name) { return says::quoted(says::outside(name)); }

// The default printer that the user named, and where: libcups takes LPDEST,
// then PRINTER, then the Default line of ~/.cups/lpoptions before the
// scheduler's own default.
std::pair<std::string, std::string> namedDefault() {
    for (const char* variable : {"LPDEST", "PRINTER"})
        if (const char* value = std::getenv(variable); value && *value && std::strcmp(value, "lp") != 0)
            return {value, std::string(variable) + " names it"};
    const char* home = std::getenv("HOME");
    std::ifstream lpoptions(std::string(home ? home : "") + "/.cups/lpoptions");
    std::string line;
    while (std::getline(lpoptions, line)) {
        std::istringstream words(line);
        std::string keyword, name;
        if (words >> keyword >> name && (keyword == "Default" || keyword == "default"))
            return {name.substr(0, name.find('/')), "~/.cups/lpoptions names it"};
    }
    return {};
}

DestPtr defaultDestination(const CupsConnection& connection) {
    // libcups tells a default asked of a scheduler that wants a password as
    // missing; this request asks for the password (or fails for want of it).
    // Its answer is also the one to check: the lookup of the default below
    // takes any broken answer for the want of a default printer. A broken
    // answer is asked once more (libcups connects again to a service that
    // dropped the connection), so that one dropped connection of a scheduler
    // that stopped or restarted is not taken for a broken service; a service
    // whose answers are broken breaks both.
    std::string broken;
    for (int asked = 0; asked < 2; ++asked) {
        ipp_t* response = cupsDoRequest(connection.http(), ippNewRequest(IPP_OP_CUPS_GET_DEFAULT), "/");
        broken = brokenAnswer(connection.http(), response, IPP_STATUS_ERROR_NOT_FOUND);
        ippDelete(response);
        if (cupsRefusedLogin() || connection.interrupted())
            connection.throwIfInterrupted();
        if (broken.empty())
            break;
    }
    if (!broken.empty()) {
        // What the connection tells itself (encryption it could not set up) comes first.
        connection.throwIfInterrupted();
        throw PrinterError("The printing service at " + connection.server() + " " + broken +
                           ", so the default printer is not known. " + connection.consequence());
    }
    DestPtr dest(cupsGetNamedDest(connection.http(), nullptr, nullptr));
    if (!dest) {
        connection.throwIfInterrupted();
        const ipp_status_t status = cupsLastError();
        if (status == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE || status == IPP_STATUS_ERROR_INTERNAL)
            throw PrinterError(
                "No default printer is available: the printing service cannot be reached (" + cupsFailure() + ").",
                PrinterError::Cause::Unreachable);
        if (const auto [name, where] = namedDefault(); !name.empty())
            throw PrinterError("The default printer " + quoted(name.c_str()) + " (" + where +
                                   ") does not exist on the printing service at " + connection.server() +
                                   ". Name a printer that exists, or remove the setting. " + connection.consequence(),
                               PrinterError::Cause::NoPrinter);
        throw PrinterError("No default printer is set up. Set up a printer as the default printer and try again.",
                           PrinterError::Cause::NoPrinter);
    }
    // The printing system gives no printer a name with control characters;
    // one that arrives with them is no answer to print on, and would break
    // the lines of every message and file that names it.
    if (says::hasControls(dest->name))
        throw PrinterError("The printing service at " + connection.server() + " names as the default printer " +
                           outsideQuoted(dest->name) +
                           ", a name with control characters, which no printer's name has. " +
                           connection.consequence());
    return dest;
}

// libcups reads a queue's PPD only through its PPD functions, which it marks
// deprecated; their one use here is the page sizes of a queue's driver.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

// The paper names of one destination: libcups's media database (PWG names,
// custom sizes included, IPP legacy names and the common PPD names), then the
// page sizes of the queue's own PPD, which are all the names its jobs may use
// (borderless variants, wNNNhNNN sizes, rolls, a vendor's sizes), and which
// the scheduler applies to a job that gives one as its media.
class PaperNames {
public:
    PaperNames(const CupsConnection& connection, cups_dest_t* dest) : connection_(connection), dest_(dest) {}
    ~PaperNames() {
        if (ppd_)
            ppdClose(ppd_);
    }
    PaperNames(const PaperNames&) = delete;
    PaperNames& operator=(const PaperNames&) = delete;

    std::optional<Media> find(const std::string& name) {
        // libcups returns custom sizes in a buffer that its next lookup
        // reuses, so the result is copied at once.
        pwg_media_t* found = pwgMediaForPWG(name.c_str());
        if (!found)
            found = pwgMediaForLegacy(name.c_str());
        if (!found)
            found = pwgMediaForPPD(name.c_str());
        if (found && found->width > 0 && found->length > 0) {
            Media media{found->pwg, found->width, found->length, std::nullopt, std::nullopt};
            const std::string ppdName = found->ppd ? found->ppd : "";
            // A driver's page size of the same paper may be rounded to whole
            // points (A6 297 x 420 pt, not 297.64 x 419.53): its filters
            // centre a page of the exact size on it, off by a tenth of a
            // millimetre.
            for (const std::string& own : {name, ppdName})
                if (const ppd_size_t* size = ppdSize(own); size && !media.driverPoints)
                    media.driverPoints = QSizeF(size->width, size->length);
            return media;
        }
        return fromPpd(name);
    }

    // What the driver's constraints (UIConstraints) rule out of the job's
    // options together with the queue's settings: "media=iso_a4_210x297mm
    // (with InputSlot=Envelope)"; empty when nothing. The scheduler does not
    // tell them as IPP constraints, so the PPD is asked.
    std::string constraintsRuleOut(const std::vector<JobOption>& wanted) {
        ppd_file_t* file = ppd();
        if (!file)
            return {};
        // The choices are marked one by one under the PPD's own names:
        // libcups's cupsMarkOptions, which maps IPP names itself, builds a
        // cache of the PPD that loses memory of its own.
        ppdMarkDefaults(file);
        for (int i = 0; i < dest_->num_options; ++i)
            markUnderPpdName(file, dest_->options[i].name, dest_->options[i].value);
        for (const JobOption& option : wanted)
            markUnderPpdName(file, option.name, option.value);
        if (ppdConflicts(file) == 0)
            return {};
        std::string ruledOut;
        std::set<std::pair<std::string, std::string>> named;
        for (int i = 0; i < file->num_consts; ++i) {
            const ppd_const_t& constraint = file->consts[i];
            const ppd_choice_t* first = markedAs(file, constraint.option1, constraint.choice1);
            const ppd_choice_t* second = markedAs(file, constraint.option2, constraint.choice2);
            if (!first || !second)
                continue;
            const std::string one = std::string(constraint.option1) + "=" + first->choice;
            const std::string other = std::string(constraint.option2) + "=" + second->choice;
            // PPDs state each constraint both ways round.
            if (!named.insert(std::minmax(one, other)).second)
                continue;
            ruledOut += ruledOut.empty() ? "" : ", ";
            ruledOut += one;
            ruledOut += " together with ";
            ruledOut += other;
        }
        return ruledOut.empty() ? "the settings that its driver's constraints rule out" : ruledOut;
    }

private:
    // Marks the choice `value` of the PPD's option `name`, the paper of the
    // IPP option "media" as the PPD's PageSize; options the PPD does not
    // have are left to the filters.
    static void markUnderPpdName(ppd_file_t* file, const std::string& name, const std::string& value) {
        if (name == "media" || name == "PageSize") {
            const pwg_media_t* media = pwgMediaForPWG(value.c_str());
            const std::string size = media && media->ppd && ppdPageSize(file, media->ppd) ? media->ppd : value;
            if (ppdPageSize(file, size.c_str()))
                ppdMarkOption(file, "PageSize", size.c_str());
        } else if (ppdFindOption(file, name.c_str())) {
            ppdMarkOption(file, name.c_str(), value.c_str());
        }
    }

    // The marked choice of a PPD option where a constraint names it: the
    // choice it names, or any that is not off when it names none.
    static const ppd_choice_t* markedAs(ppd_file_t* file, const char* option, const char* choice) {
        const ppd_choice_t* marked = ppdFindMarkedChoice(file, option);
        if (!marked)
            return nullptr;
        if (*choice)
            return std::strcmp(marked->choice, choice) == 0 ? marked : nullptr;
        for (const char* off : {"None", "False", "Off"})
            if (strcasecmp(marked->choice, off) == 0)
                return nullptr;
        return marked;
    }

    const ppd_size_t* ppdSize(const std::string& name) {
        ppd_file_t* file = name.empty() ? nullptr : ppd();
        const ppd_size_t* size = file ? ppdPageSize(file, name.c_str()) : nullptr;
        return size && size->width > 0 && size->length > 0 ? size : nullptr;
    }

    std::optional<Media> fromPpd(const std::string& name) {
        const ppd_size_t* size = ppdSize(name);
        if (!size)
            return std::nullopt;
        auto hundredths = [](double points) { return static_cast<int>(std::lround(points / kPointsPerHundredthMm)); };
        cups_size_t margins{};
        margins.width = hundredths(size->width);
        margins.length = hundredths(size->length);
        margins.left = hundredths(size->left);
        margins.bottom = hundredths(size->bottom);
        margins.right = hundredths(size->width - size->right);
        margins.top = hundredths(size->length - size->top);
        return Media{size->name, margins.width, margins.length, margins, QSizeF(size->width, size->length)};
    }

    ppd_file_t* ppd() {
        if (asked_)
            return ppd_;
        asked_ = true;
        // On the connection asked already: cupsGetPPD3 opens one of its own
        // to the printer's host, past a time limit that this one keeps.
        char file[1024] = "";
        const int fd = cupsTempFd(file, sizeof file);
        if (fd < 0)
            return nullptr;
        const std::string path = "/printers/" + std::string(dest_->name) + ".ppd";
        const bool fetched = cupsGetFd(connection_.http(), path.c_str(), fd) == HTTP_STATUS_OK;
        close(fd);
        if (fetched)
            ppd_ = ppdOpenFile(file);
        std::remove(file);
        connection_.throwIfInterrupted();
        return ppd_;
    }

    const CupsConnection& connection_;
    cups_dest_t* dest_;
    ppd_file_t* ppd_ = nullptr;
    bool asked_ = false;
};

#pragma GCC diagnostic pop

// A media option may list a size together with a source or type
// ("A4,tray-1"): its first item that names a paper. A value of which no item
// does is kept in `unknown`.
std::optional<Media> mediaForList(PaperNames& names, const char* value, std::string& unknown) {
    if (!value || !*value)
        return std::nullopt;
    std::istringstream items(value);
    std::string item;
    while (std::getline(items, item, ','))
        if (auto media = names.find(item))
            return media;
    if (unknown.empty())
        unknown = value;
    return std::nullopt;
}

// The media-size of a media-col value written as text:
// "{media-size={x-dimension=21000 y-dimension=29700} ...}".
std::optional<Media> mediaForCollection(const char* value) {
    if (!value)
        return std::nullopt;
    const char* x = std::strstr(value, "x-dimension=");
    const char* y = std::strstr(value, "y-dimension=");
    if (!x || !y)
        return std::nullopt;
    const int width = std::atoi(x + std::strlen("x-dimension="));
    const int length = std::atoi(y + std::strlen("y-dimension="));
    if (width <= 0 || length <= 0)
        return std::nullopt;
    if (pwg_media_t* found = pwgMediaForSize(width, length))
        return Media{found->pwg, found->width, found->length, std::nullopt, std::nullopt};
    return std::nullopt;
}

std::string attributeText(ipp_attribute_t* attribute) {
    if (!attribute)
        return {};
    char text[2048];
    ippAttributeString(attribute, text, sizeof text);
    return text;
}

// The paper the scheduler applies to a job that names none. The destination's
// options come first: the user's and the system's lpoptions and the queue's
// job defaults, which lp sends with every job (a PPD queue's page size ahead
// of its media). Then the queue's media-default, which the scheduler applies
// itself; libcups's own media default, which often answers Letter whatever the
// queue is set to, only when the destination names nothing. A name that the
// destination does not know is given back in `unknown`, never passed over for
// another paper.
std::optional<Media> jobMedia(PaperNames& names, http_t* http, cups_dest_t* dest, cups_dinfo_t* info,
                              std::string& unknown) {
    for (const char* option : {"PageSize", "media"})
        if (const char* value = cupsGetOption(option, dest->num_options, dest->options); value && *value)
            return mediaForList(names, value, unknown);
    if (auto media = mediaForCollection(cupsGetOption("media-col", dest->num_options, dest->options)))
        return media;
    if (ipp_attribute_t* attribute = cupsFindDestDefault(http, dest, info, "media"))
        if (const char* value = ippGetString(attribute, 0, nullptr); value && *value)
            return mediaForList(names, value, unknown);
    const std::string collection = attributeText(cupsFindDestDefault(http, dest, info, "media-col"));
    if (auto media = mediaForCollection(collection.c_str()))
        return media;
    cups_size_t size{};
    if (cupsGetDestMediaDefault(http, dest, info, 0, &size))
        return mediaForList(names, size.media, unknown);
    return std::nullopt;
}

bool isLandscapeCode(int code) { return code == IPP_ORIENT_LANDSCAPE || code == IPP_ORIENT_REVERSE_LANDSCAPE; }

// The orientation-requested that a plain job prints in.
int orientationOf(http_t* http, cups_dest_t* dest, cups_dinfo_t* info) {
    if (const char* value = cupsGetOption("orientation-requested", dest->num_options, dest->options))
        if (const int code = std::atoi(value); code >= IPP_ORIENT_PORTRAIT && code <= IPP_ORIENT_NONE)
            return code;
    if (cupsGetOption("landscape", dest->num_options, dest->options))
        return IPP_ORIENT_LANDSCAPE;
    if (ipp_attribute_t* attribute = cupsFindDestDefault(http, dest, info, "orientation-requested"))
        if (const int code = ippGetInteger(attribute, 0); code >= IPP_ORIENT_PORTRAIT && code <= IPP_ORIENT_NONE)
            return code;
    return IPP_ORIENT_PORTRAIT;
}

// The destination's margins for the paper, from its media-col-database; none
// known means that the whole sheet is printable.
cups_size_t marginsFor(http_t* http, cups_dest_t* dest, cups_dinfo_t* info, const Media& media) {
    if (media.margins)
        return *media.margins;
    cups_size_t size{};
    if (!cupsGetDestMediaByName(http, dest, info, media.name.c_str(), 0, &size) &&
        !cupsGetDestMediaBySize(http, dest, info, media.width, media.length, 0, &size))
        size = cups_size_t{};
    return size;
}

std::string hundredthsAsMm(int value) { return formatDouble(value / 100.0); }

// Why the printable area that a destination gives its paper cannot be
// printed in, naming its values; empty when it can. The area is the paper
// less its margins, which a queue may tell wrong (a driver's ImageableArea
// reversed, or reaching past the paper; margins larger than the paper), and
// a page laid out in it would come out mirrored, too large or blank.
std::string impossibleArea(const Media& media, const cups_size_t& margins) {
    // The margins belong to the size the queue itself gives the paper, which
    // may differ from its PWG size by a fraction of a millimetre.
    const int width = margins.width > 0 ? margins.width : media.width;
    const int length = margins.length > 0 ? margins.length : media.length;
    const int right = width - margins.right;
    const int bottom = length - margins.bottom;
    std::string kind;
    if (margins.left < 0 || margins.top < 0 || margins.right < 0 || margins.bottom < 0 || margins.left > width ||
        margins.top > length || right > width || bottom > length)
        kind = "reaches past the paper's edge";
    else if (right < margins.left || bottom < margins.top)
        kind = "is reversed, its far edge before its near one";
    else if (right == margins.left || bottom == margins.top)
        kind = "is empty";
    else
        return {};
    const std::string where = media.margins ? "its driver (PPD) gives" : "the queue's media-col-database gives";
    return where + " the paper " + outsideQuoted(media.name) + " (" + hundredthsAsMm(width) + " x " +
           hundredthsAsMm(length) + " mm) the margins left " + hundredthsAsMm(margins.left) + ", top " +
           hundredthsAsMm(margins.top) + ", right " + hundredthsAsMm(margins.right) + ", bottom " +
           hundredthsAsMm(margins.bottom) + " mm: the printable area it leaves (" + hundredthsAsMm(margins.left) +
           " to " + hundredthsAsMm(right) + " mm across, " + hundredthsAsMm(margins.top) + " to " +
           hundredthsAsMm(bottom) + " mm down) " + kind;
}

bool isClass(cups_dest_t* dest) {
    const char* type = cupsGetOption("printer-type", dest->num_options, dest->options);
    return type && (std::strtoul(type, nullptr, 10) & CUPS_PRINTER_CLASS) != 0;
}

// The first member of a printer class, which the class's jobs take their
// paper from (a class tells no paper of its own).
std::string firstClassMember(http_t* http, const char* name) {
    ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(), "/classes/%s", name);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "member-names");
    ipp_t* response = cupsDoRequest(http, request, "/");
    std::string member;
    if (ipp_attribute_t* names = response ? ippFindAttribute(response, "member-names", IPP_TAG_NAME) : nullptr)
        if (const char* first = ippGetString(names, 0, nullptr))
            member = first;
    ippDelete(response);
    return member;
}

// What the destination says it cannot do of the exact sheet's options: a
// value its "-supported" list leaves out, or one that its constraints (IPP
// ones, or its PPD's) rule out together with the others or with its own
// settings. An option the destination lists no values for is one it leaves
// to the filters, which honour it.
std::string refusedOptions(http_t* http, cups_dest_t* dest, cups_dinfo_t* info, const DefaultPaper& paper,
                           PaperNames& names) {
    const std::vector<JobOption> wanted = exactSheetOptions(paper);
    cups_option_t* options = nullptr;
    int optionCount = 0;
    for (const JobOption& option : wanted)
        optionCount = cupsAddOption(option.name.c_str(), option.value.c_str(), optionCount, &options);
    std::string refused;
    for (const JobOption& option : wanted) {
        const char* name = option.name.c_str();
        const char* value = option.value.c_str();
        bool honoured = option.name == "media" || !cupsFindDestSupported(http, dest, info, name) ||
                        cupsCheckDestSupported(http, dest, info, name, value);
        int conflictCount = 0;
        cups_option_t* conflicts = nullptr;
        if (honoured && cupsCopyDestConflicts(http, dest, info, optionCount, options, name, value, &conflictCount,
                                              &conflicts, nullptr, nullptr) == 1)
            honoured = false;
        cupsFreeOptions(conflictCount, conflicts);
        if (!honoured)
            refused += (refused.empty() ? "" : ", ") + option.name + "=" + option.value;
    }
    cupsFreeOptions(optionCount, options);
    if (const std::string ruledOut = names.constraintsRuleOut(wanted); !ruledOut.empty())
        refused += (refused.empty() ? "" : ", ") + ruledOut;
    return refused;
}

// With `exact`, a destination that cannot honour the exact sheet's options is an error.
DefaultPaper paperOf(const CupsConnection& connection, cups_dest_t* dest, bool exact, const std::string& consequence) {
    http_t* http = connection.http();
    if (isClass(dest)) {
        const std::string name = firstClassMember(http, dest->name);
        connection.throwIfInterrupted();
        DestPtr member(name.empty() ? nullptr : cupsGetNamedDest(http, name.c_str(), nullptr));
        connection.throwIfInterrupted();
        if (!member)
            throw PrinterError("The default printer " + quoted(dest->name) +
                                   " is a class of printers without a member that tells its paper. " + consequence,
                               PrinterError::Cause::PaperUnknown);
        DefaultPaper paper = paperOf(connection, member.get(), exact, consequence);
        paper.destination = dest->name;
        return paper;
    }
    DestInfoPtr info(cupsCopyDestInfo(http, dest));
    if (!info) {
        connection.throwIfInterrupted();
        // libcups tells an answer it could not read, and an IPP internal
        // error, by the same status; an HTTP error it tells apart.
        if (cupsLastError() == IPP_STATUS_ERROR_INTERNAL || httpGetStatus(http) >= HTTP_STATUS_MULTIPLE_CHOICES) {
            const std::string broken = brokenAnswer(http, nullptr);
            const bool httpError = httpGetStatus(http) >= HTTP_STATUS_MULTIPLE_CHOICES;
            const std::string asked = "the default printer " + outsideQuoted(dest->name);
            if (!broken.empty())
                throw PrinterError("The printing service at " + connection.server() +
                                   (httpError
                                        ? " " + broken + ", asked about " + asked
                                        : " gave no answer that could be read about " + asked +
                                              ": an internal error, or no IPP (" + says::outside(cupsFailure()) + ")") +
                                   ". " + consequence);
        }
        throw PrinterError(
            says::sentence("The default printer " + quoted(dest->name) + " does not answer: " + cupsFailure(),
                           consequence),
            PrinterError::Cause::NoAnswer);
    }
    PaperNames names(connection, dest);
    std::string unknown;
    const std::optional<Media> media = jobMedia(names, http, dest, info.get(), unknown);
    connection.throwIfInterrupted();
    if (!unknown.empty())
        throw PrinterError("The default printer " + quoted(dest->name) + " is set to the paper " + quoted(unknown) +
                               ", which neither the printing system nor the printer's driver knows. " + consequence,
                           PrinterError::Cause::PaperUnknown);
    if (!media)
        throw PrinterError(
            "The default printer " + quoted(dest->name) + " does not tell its paper size. " + consequence,
            PrinterError::Cause::PaperUnknown);
    // The paper's name goes into the tooltip, the status line and the sheet's record, line by line.
    if (says::hasControls(media->name))
        throw PrinterError("The default printer " + quoted(dest->name) + " names its paper " +
                               outsideQuoted(media->name) +
                               ", a name with control characters, which no paper's name has. " + consequence,
                           PrinterError::Cause::PaperUnknown);
    const cups_size_t margins = marginsFor(http, dest, info.get(), *media);
    connection.throwIfInterrupted();
    if (const std::string impossible = impossibleArea(*media, margins); !impossible.empty())
        throw PrinterError(
            "The default printer " + quoted(dest->name) + " cannot print the sheet: " + impossible + ". " + consequence,
            PrinterError::Cause::PaperUnknown);

    DefaultPaper paper;
    paper.destination = dest->name;
    paper.media = media->name;
    if (pwg_media_t* named = pwgMediaForPWG(media->name.c_str()); named && named->ppd)
        paper.paperName = named->ppd;
    else
        paper.paperName = media->name;
    // The sheet is laid out upright or turned a quarter counter-clockwise,
    // and the job says which: a reverse orientation would turn it further
    // and put the copies under the margins of other edges. "none" lets the
    // printer choose; a portrait page stays upright then.
    paper.landscape = isLandscapeCode(orientationOf(http, dest, info.get()));
    paper.orientation = paper.landscape ? IPP_ORIENT_LANDSCAPE : IPP_ORIENT_PORTRAIT;
    // The page's Width and Height are the paper's by its name (A4 is 11906
    // twips wide); the page itself lies on the paper as the driver sizes it.
    const double across = paper.landscape ? media->length : media->width;
    const double down = paper.landscape ? media->width : media->length;
    paper.widthTwips = static_cast<int32_t>(std::lround(across * kTwipsPerHundredthMm));
    paper.heightTwips = static_cast<int32_t>(std::lround(down * kTwipsPerHundredthMm));
    paper.sizePoints = QSizeF(media->width * kPointsPerHundredthMm, media->length * kPointsPerHundredthMm);
    paper.pagePoints = media->driverPoints.value_or(paper.sizePoints);
    const QMarginsF upright(margins.left * kPointsPerHundredthMm, margins.top * kPointsPerHundredthMm,
                            margins.right * kPointsPerHundredthMm, margins.bottom * kPointsPerHundredthMm);
    // Landscape turns the content a quarter counter-clockwise on the sheet.
    paper.marginsPoints =
        paper.landscape ? QMarginsF(upright.bottom(), upright.left(), upright.top(), upright.right()) : upright;
    if (exact) {
        const std::string refused = refusedOptions(http, dest, info.get(), paper, names);
        connection.throwIfInterrupted();
        if (!refused.empty())
            throw PrinterError("The default printer " + quoted(dest->name) +
                               " cannot print the sheet at its exact scale, once: it does not take " + refused + ". " +
                               consequence);
    }
    return paper;
}

void requireAcceptingJobs(cups_dest_t* dest, const std::string& consequence) {
    const char* accepting = cupsGetOption("printer-is-accepting-jobs", dest->num_options, dest->options);
    if (accepting && std::strcmp(accepting, "false") == 0)
        throw PrinterError("The default printer " + quoted(dest->name) + " is not accepting jobs. " + consequence);
}

DefaultPaper lookUpDefaultPaper(std::chrono::milliseconds limit, bool requireAccepting,
                                const std::string& consequence) {
    CupsConnection connection(limit, consequence);
    DestPtr dest = defaultDestination(connection);
    if (requireAccepting)
        requireAcceptingJobs(dest.get(), consequence);
    DefaultPaper paper = paperOf(connection, dest.get(), requireAccepting, consequence);
    if (requireAccepting)
        paper.queueProblem = queueProblem(dest->name, queueState(connection, dest->name));
    connection.throwIfInterrupted();
    return paper;
}

}  // namespace

std::vector<JobOption> exactSheetOptions(const DefaultPaper& paper) {
    // Every job attribute of the scheduler and its filters that can move,
    // scale, turn, add to or take away from the sheet, each set to the sheet
    // as laid out, so that no queue or user default decides it.
    return {
        // The paper the page is laid out on; another would be fitted or cut.
        {"media", paper.media},
        // No fitting into the printable area, no filling of the paper.
        {"print-scaling", "none"},
        // The older name of fitting, which some filters read instead.
        {"fit-to-page", "false"},
        // One page to the sheet, not tiled small with others.
        {"number-up", "1"},
        // One sheet per press.
        {"copies", "1"},
        // No banner page before or after the sheet.
        {"job-sheets", "none"},
        // The whole document, which is its one page: a range or an odd or
        // even selection could leave the printer nothing to print.
        {"page-ranges", "1"},
        {"page-set", "all"},
        // Not mirrored across the sheet.
        {"mirror", "false"},
        // No frame drawn round the page.
        {"page-border", "none"},
        // No booklet, which tiles two pages to a sheet.
        {"booklet", "false"},
        // Turned as laid out: portrait or landscape, never the reverse ones.
        {"orientation-requested", std::to_string(paper.orientation)},
    };
}

DefaultPaper queryDefaultPaper(std::chrono::milliseconds limit, bool requireAccepting) {
    return lookUpDefaultPaper(limit, requireAccepting,
                              requireAccepting ? says::kNothingWillPrint : says::kPageNotSetUp);
}

DefaultPaper acceptingDefaultPaper() {
    return lookUpDefaultPaper(CupsConnection::kJobLimit, true, says::kNothingPrinted);
}

std::string defaultPageWidthReadout() { return pageWidthReadout(queryDefaultPaper().widthTwips); }

}  // namespace kit

#include "kit/qt/print_destination.h"

#include "kit/core/errors.h"
#include "kit/core/page.h"
#include "kit/qt/cups_connection.h"

#include <cups/cups.h>
#include <cups/pwg.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <sstream>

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

// A paper by its PWG name and its size in hundredths of a millimetre.
struct Media {
    std::string pwg;
    int width = 0;
    int length = 0;
};

std::string quoted(const char* name) { return std::string("\"") + name + "\""; }

DestPtr defaultDestination(const CupsConnection& connection) {
    DestPtr dest(cupsGetNamedDest(connection.http(), nullptr, nullptr));
    if (!dest) {
        connection.throwIfInterrupted();
        const ipp_status_t status = cupsLastError();
        if (status == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE || status == IPP_STATUS_ERROR_INTERNAL)
            throw PrinterError(
                "No default printer is available: the printing service cannot be reached (" + cupsFailure() + ").",
                PrinterError::Cause::Unreachable);
        throw PrinterError("No default printer is set up. Set up a printer as the default printer and try again.",
                           PrinterError::Cause::NoPrinter);
    }
    return dest;
}

// The size of one paper name: a PWG name (custom sizes included), an IPP
// legacy name or a PPD name. libcups returns custom sizes in a buffer that its
// next lookup reuses, so the result is copied at once.
std::optional<Media> mediaForName(const std::string& name) {
    pwg_media_t* found = pwgMediaForPWG(name.c_str());
    if (!found)
        found = pwgMediaForLegacy(name.c_str());
    if (!found)
        found = pwgMediaForPPD(name.c_str());
    if (!found || found->width <= 0 || found->length <= 0)
        return std::nullopt;
    return Media{found->pwg, found->width, found->length};
}

// A media option may list a size together with a source or type ("A4,tray-1").
std::optional<Media> mediaForList(const char* value) {
    if (!value)
        return std::nullopt;
    std::istringstream items(value);
    std::string item;
    while (std::getline(items, item, ','))
        if (auto media = mediaForName(item))
            return media;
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
        return Media{found->pwg, found->width, found->length};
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
// queue is set to, only when the destination names nothing.
std::optional<Media> jobMedia(http_t* http, cups_dest_t* dest, cups_dinfo_t* info) {
    if (auto media = mediaForList(cupsGetOption("PageSize", dest->num_options, dest->options)))
        return media;
    if (auto media = mediaForList(cupsGetOption("media", dest->num_options, dest->options)))
        return media;
    if (auto media = mediaForCollection(cupsGetOption("media-col", dest->num_options, dest->options)))
        return media;
    if (ipp_attribute_t* attribute = cupsFindDestDefault(http, dest, info, "media"))
        if (auto media = mediaForList(ippGetString(attribute, 0, nullptr)))
            return media;
    const std::string collection = attributeText(cupsFindDestDefault(http, dest, info, "media-col"));
    if (auto media = mediaForCollection(collection.c_str()))
        return media;
    cups_size_t size{};
    if (cupsGetDestMediaDefault(http, dest, info, 0, &size))
        return mediaForName(size.media);
    return std::nullopt;
}

bool isLandscapeCode(int code) { return code == IPP_ORIENT_LANDSCAPE || code == IPP_ORIENT_REVERSE_LANDSCAPE; }

bool isLandscape(http_t* http, cups_dest_t* dest, cups_dinfo_t* info) {
    if (const char* value = cupsGetOption("orientation-requested", dest->num_options, dest->options))
        return isLandscapeCode(std::atoi(value));
    if (cupsGetOption("landscape", dest->num_options, dest->options))
        return true;
    if (ipp_attribute_t* attribute = cupsFindDestDefault(http, dest, info, "orientation-requested"))
        return isLandscapeCode(ippGetInteger(attribute, 0));
    return false;
}

// The destination's margins for the paper, from its media-col-database; none
// known means that the whole sheet is printable.
cups_size_t marginsFor(http_t* http, cups_dest_t* dest, cups_dinfo_t* info, const Media& media) {
    cups_size_t size{};
    if (!cupsGetDestMediaByName(http, dest, info, media.pwg.c_str(), 0, &size) &&
        !cupsGetDestMediaBySize(http, dest, info, media.width, media.length, 0, &size))
        size = cups_size_t{};
    return size;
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

DefaultPaper paperOf(const CupsConnection& connection, cups_dest_t* dest, const std::string& consequence) {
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
        DefaultPaper paper = paperOf(connection, member.get(), consequence);
        paper.destination = dest->name;
        return paper;
    }
    DestInfoPtr info(cupsCopyDestInfo(http, dest));
    if (!info) {
        connection.throwIfInterrupted();
        throw PrinterError(
            "The default printer " + quoted(dest->name) + " does not answer: " + cupsFailure() + ". " + consequence,
            PrinterError::Cause::NoAnswer);
    }
    const std::optional<Media> media = jobMedia(http, dest, info.get());
    connection.throwIfInterrupted();
    if (!media)
        throw PrinterError(
            "The default printer " + quoted(dest->name) + " does not tell its paper size. " + consequence,
            PrinterError::Cause::PaperUnknown);
    const cups_size_t margins = marginsFor(http, dest, info.get(), *media);
    connection.throwIfInterrupted();

    DefaultPaper paper;
    paper.destination = dest->name;
    paper.media = media->pwg;
    if (pwg_media_t* named = pwgMediaForPWG(media->pwg.c_str()); named && named->ppd)
        paper.paperName = named->ppd;
    else
        paper.paperName = media->pwg;
    paper.landscape = isLandscape(http, dest, info.get());
    const double across = paper.landscape ? media->length : media->width;
    const double down = paper.landscape ? media->width : media->length;
    paper.widthTwips = static_cast<int32_t>(std::lround(across * kTwipsPerHundredthMm));
    paper.heightTwips = static_cast<int32_t>(std::lround(down * kTwipsPerHundredthMm));
    paper.sizePoints = QSizeF(media->width * kPointsPerHundredthMm, media->length * kPointsPerHundredthMm);
    const QMarginsF upright(margins.left * kPointsPerHundredthMm, margins.top * kPointsPerHundredthMm,
                            margins.right * kPointsPerHundredthMm, margins.bottom * kPointsPerHundredthMm);
    // Landscape turns the content a quarter counter-clockwise on the sheet.
    paper.marginsPoints =
        paper.landscape ? QMarginsF(upright.bottom(), upright.left(), upright.top(), upright.right()) : upright;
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
    return paperOf(connection, dest.get(), consequence);
}

}  // namespace

DefaultPaper queryDefaultPaper(std::chrono::milliseconds limit, bool requireAccepting) {
    return lookUpDefaultPaper(limit, requireAccepting,
                              requireAccepting ? "Nothing will be printed." : "The page cannot be set up.");
}

DefaultPaper acceptingDefaultPaper() {
    return lookUpDefaultPaper(CupsConnection::kJobLimit, true, "Nothing was printed.");
}

std::string defaultPageWidthReadout() { return pageWidthReadout(queryDefaultPaper().widthTwips); }

}  // namespace kit

/*
 * Turns a backup listing into tab-separated text and back. The formatter writes a version line, a
 * state line, then a file line for each entry, followed by an attributes line when there are kept
 * bits to record. Both readers check the version line first, then consume the text through
 * shrinking string views, so the order of calls is the order of the text. Times travel as UTC text
 * with seven decimals, and the pair of calendar functions converts between days and dates in both
 * directions.
 */
#include "core/BackupListing.h"

#include <charconv>
#include <cstdio>

namespace core {

namespace {

// A tick is 100 nanoseconds, which is why the fraction of a second takes exactly seven digits.
constexpr std::uint64_t kTicksPerSecond = 10'000'000;
constexpr std::uint64_t kSecondsPerDay = 86'400;
// Days from 1601-01-01 to 1970-01-01.
constexpr std::int64_t kDaysTo1970 = 134'774;

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar, and back.
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d)
{
    // Years are counted from 1 March, so that a leap day is the last day of its year; January and
    // February belong to the year before.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    // Day of that March-based year, from 0: 1 April gives (153 * 1 + 2) / 5 + 0 = 31, the length
    // of March.
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era is 400 years, or 146097 days; 719468 is the day number of 1970-01-01 counted from
    // 0000-03-01.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void civilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d)
{
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    // The leap days are taken out before dividing by 365. On the last day of an era, 146096, this
    // gives (146096 - 100 + 4 - 1) / 365 = 399; a plain division would give 400.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    // January and February were counted with the previous March-based year, so they get their
    // calendar year back.
    y += m <= 2;
}

template <typename T> bool parseNumber(std::string_view text, T& value, int base = 10)
{
    if (text.empty())
        return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // The whole text must be digits: trailing characters fail here, and a value too large for T
    // comes back as an error.
    return error == std::errc() && end == text.data() + text.size();
}

// Splits off the text up to the next TAB; the rest stays in Line. False when there is no TAB.
bool takeField(std::string_view& line, std::string_view& field)
{
    const std::size_t tab = line.find('\t');
    if (tab == std::string_view::npos)
        return false;
    field = line.substr(0, tab);
    line.remove_prefix(tab + 1);
    return true;
}

// The original name is whatever follows the fifth TAB, so it may itself hold TABs, while the
// stored name cannot.
std::optional<BackupListingEntry> parseFileLine(std::string_view rest)
{
    std::string_view status, size, time, crc, stored;
    if (!takeField(rest, status) || !takeField(rest, size) || !takeField(rest, time) ||
        !takeField(rest, crc) || !takeField(rest, stored))
        return std::nullopt;
    BackupListingEntry entry;
    if (status == "ok")
        entry.Copied = true;
    else if (status != "failed")
        return std::nullopt;
    const std::optional<std::uint64_t> ticks = parseListingTime(time);
    // from_chars would take a shorter CRC, so the eight digits that the formatter pads to are
    // checked separately.
    if (!ticks || crc.size() != 8 || !parseNumber(size, entry.Size) || !parseNumber(crc, entry.Crc, 16) ||
        stored.empty() || rest.empty())
        return std::nullopt;
    entry.Time = *ticks;
    entry.Stored = std::string(stored);
    entry.Original = std::string(rest);
    return entry;
}

// The next line of Text without its line end; false at the end of Text.
bool nextLine(std::string_view& text, std::string_view& line)
{
    if (text.empty())
        return false;
    const std::size_t end = text.find('\n');
    line = text.substr(0, end);
    // Without a line feed the rest is the last line. The npos case needs its own branch, since
    // npos + 1 wraps to 0 and would leave the text unconsumed, looping the callers forever.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    return true;
}

// Moves the text past its first line, so the callers go on with the second. Another version number
// is refused even when the magic matches.
bool readVersionLine(std::string_view& text)
{
    std::string_view line;
    if (!nextLine(text, line) || line.substr(0, kBackupListingMagic.size()) != kBackupListingMagic)
        return false;
    int version = 0;
    return parseNumber(line.substr(kBackupListingMagic.size()), version) && version == kBackupListingVersion;
}

} // namespace

// Zero ticks gives "1601-01-01T00:00:00.0000000Z".
std::string listingTimeText(std::uint64_t Ticks)
{
    const std::uint64_t seconds = Ticks / kTicksPerSecond;
    const auto fraction = static_cast<unsigned long>(Ticks % kTicksPerSecond);
    const auto days = static_cast<std::int64_t>(seconds / kSecondsPerDay) - kDaysTo1970;
    const auto inDay = static_cast<unsigned long>(seconds % kSecondsPerDay);
    std::int64_t y = 0;
    unsigned m = 0, d = 0;
    civilFromDays(days, y, m, d);
    char text[40];
    std::snprintf(text, sizeof text, "%04lld-%02u-%02uT%02lu:%02lu:%02lu.%07luZ", static_cast<long long>(y),
                  m, d, inDay / 3600, inDay / 60 % 60, inDay % 60, fraction);
    return text;
}

// The length is tested first, which makes the fixed positions below valid to index.
std::optional<std::uint64_t> parseListingTime(std::string_view Text)
{
    // 2026-12-18T02:14:22.1234567Z
    if (Text.size() != 28 || Text[4] != '-' || Text[7] != '-' || Text[10] != 'T' || Text[13] != ':' ||
        Text[16] != ':' || Text[19] != '.' || Text[27] != 'Z')
        return std::nullopt;
    unsigned y = 0, m = 0, d = 0, hh = 0, mm = 0, ss = 0;
    std::uint64_t fraction = 0;
    if (!parseNumber(Text.substr(0, 4), y) || !parseNumber(Text.substr(5, 2), m) ||
        !parseNumber(Text.substr(8, 2), d) || !parseNumber(Text.substr(11, 2), hh) ||
        !parseNumber(Text.substr(14, 2), mm) || !parseNumber(Text.substr(17, 2), ss) ||
        !parseNumber(Text.substr(20, 7), fraction))
        return std::nullopt;
    // Years before 1601 would make the day count negative, which the unsigned tick count cannot
    // hold.
    if (y < 1601 || m < 1 || m > 12 || d < 1 || d > 31 || hh > 23 || mm > 59 || ss > 59)
        return std::nullopt;
    const std::int64_t days = daysFromCivil(y, m, d) + kDaysTo1970;
    // A day past the end of its month (30 February) does not come back as itself.
    std::int64_t cy = 0;
    unsigned cm = 0, cd = 0;
    civilFromDays(days - kDaysTo1970, cy, cm, cd);
    // 2026-02-30, for example, comes back as 2026-03-02.
    if (cy != y || cm != m || cd != d)
        return std::nullopt;
    const std::uint64_t seconds =
        static_cast<std::uint64_t>(days) * kSecondsPerDay + hh * 3600u + mm * 60u + ss;
    return seconds * kTicksPerSecond + fraction;
}

// Stored must hold no TAB, neither name may hold a line break, and neither may be empty, or
// parseBackupListing cannot read the entry back. The state goes ahead of the files so that
// backupListingComplete finds it near the start.
std::string formatBackupListing(const BackupListing& Listing)
{
    std::string text = std::string(kBackupListingMagic) + std::to_string(kBackupListingVersion) + "\r\n";
    text += Listing.Complete ? "state\tcomplete\r\n" : "state\tincomplete\r\n";
    for (const BackupListingEntry& file : Listing.Files) {
        char crc[9];
        std::snprintf(crc, sizeof crc, "%08lX", static_cast<unsigned long>(file.Crc));
        text += "file\t";
        text += file.Copied ? "ok" : "failed";
        text += '\t' + std::to_string(file.Size) + '\t' + listingTimeText(file.Time) + '\t' + crc + '\t' +
                file.Stored + '\t' + file.Original + "\r\n";
        // No line is written when none of the kept bits is set.
        if (const std::uint32_t kept = file.Attributes & kListingAttributes) {
            char attributes[9];
            std::snprintf(attributes, sizeof attributes, "%08lX", static_cast<unsigned long>(kept));
            text += std::string("attributes\t") + attributes + "\r\n";
        }
    }
    return text;
}

// One malformed state, file or attributes line rejects the whole listing, while lines of an
// unknown kind or without a TAB are skipped. If the state is repeated, the last one counts.
std::optional<BackupListing> parseBackupListing(std::string_view Text)
{
    if (!readVersionLine(Text))
        return std::nullopt;
    BackupListing listing;
    std::string_view line;
    while (nextLine(Text, line)) {
        std::string_view kind;
        if (!takeField(line, kind))
            continue;
        if (kind == "state") {
            if (line != "complete" && line != "incomplete")
                return std::nullopt;
            listing.Complete = line == "complete";
        } else if (kind == "file") {
            std::optional<BackupListingEntry> entry = parseFileLine(line);
            if (!entry)
                return std::nullopt;
            listing.Files.push_back(std::move(*entry));
        } else if (kind == "attributes") {
            // Of the file line just before it; bits beyond the three it keeps are some later
            // version's, and passed over as its lines are.
            std::uint32_t attributes = 0;
            // An attributes line needs a file before it, as back() on an empty list is undefined.
            if (listing.Files.empty() || line.size() != 8 || !parseNumber(line, attributes, 16))
                return std::nullopt;
            listing.Files.back().Attributes = attributes & kListingAttributes;
        }
    }
    return listing;
}

// Needs just the beginning of a listing, and stops at the first state line. Nothing means that the
// version line does not fit; a missing state, or one cut short such as "comp", counts as
// incomplete.
std::optional<bool> backupListingComplete(std::string_view Head)
{
    if (!readVersionLine(Head))
        return std::nullopt;
    std::string_view line;
    while (nextLine(Head, line)) {
        std::string_view kind;
        if (takeField(line, kind) && kind == "state")
            return line == "complete";
    }
    return false;
}

} // namespace core

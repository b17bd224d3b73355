#include "reminders/Repeats.h"

#include "core/SettingsKeys.h"
#include "platform/Regional.h"
#include "platform/RegistryException.h"
#include "platform/RegistryKey.h"
#include "platform/SettingsLock.h"
#include "platform/SystemError.h"
#include "reminders/EntryStore.h"
#include "shared/RegistryEnhanced.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <stdexcept>

namespace {

constexpr core::Minute kMinutesPerDay = 1440;

core::Minute dayOf(core::Minute minute)
{
    return minute - minute % kMinutesPerDay;
}

platform::SettingsLock lockOrRaise()
{
    platform::SettingsLock lock = platform::SettingsLock::take(platform::kSettingsLockPatienceMs);
    if (!lock)
        throw std::runtime_error("Another program is changing the settings; the repeat was not saved.");
    return lock;
}

std::string keyOf(const std::string& id)
{
    return std::string(kRepeatsKey) + "\\" + id;
}

// Returns the rule's key, open for the fill to record how far the rule is written.
platform::RegistryKey writeRuleValues(const std::string& id, const core::RepeatRule& rule)
{
    platform::RegistryKey key = platform::RegistryKey::Create(HKEY_LOCAL_MACHINE, keyOf(id));
    if (!key)
        throw platform::ERegistryException("Cannot create the repeat's key: " +
                                           platform::systemErrorText(key.Error()));
    for (const auto& [name, text] : core::repeatRuleValues(rule))
        if (const LONG rc = key.WriteString(name, text); rc != ERROR_SUCCESS)
            throw platform::ERegistryException("Cannot write the repeat's " + name + ": " +
                                               platform::systemErrorText(rc));
    return key;
}

// A rule as a fill reads it, with its key kept open (for reading and setting values) to record how far
// the rule is written: one open per rule and fill.
struct OpenRepeat {
    StoredRepeat stored;
    platform::RegistryKey key;
};

void writeWritten(const OpenRepeat& repeat, core::Minute through)
{
    if (repeat.key.WriteString("Written", core::minuteText(through)) != ERROR_SUCCESS)
        throw platform::ERegistryException("Cannot record how far the repeat " + repeat.stored.id +
                                           " is written");
}

std::optional<core::RepeatRule> readRule(const platform::RegistryKey& key)
{
    std::map<std::string, std::string> values;
    LONG error = ERROR_SUCCESS;
    for (const platform::NamedRegistryValue& value : key.Values(error)) {
        if (value.value.type != REG_SZ && value.value.type != REG_EXPAND_SZ)
            continue;
        std::string text(reinterpret_cast<const char*>(value.value.data.data()), value.value.data.size());
        text.resize(std::min(text.find('\0'), text.size()));
        values[value.name] = std::move(text);
    }
    return core::readRepeatRule(values);
}

// An entry that a batch places, and the rule it is an occurrence of (kNoRule for a plain entry).
constexpr std::size_t kNoRule = static_cast<std::size_t>(-1);
struct Placement {
    core::Minute when = 0;
    std::string text;
    std::size_t rule = kNoRule;
};

// Places one day's entries (indexes into `batch`, in the order they are placed) against the day's
// `entries` in memory, where they lose no other entry (see Repeats.h). Adds the indexes of the entries
// that changed (new or joined) to `changed`, each once. Returns the number of entries placed.
int placeInDay(core::Minute dayMinute, std::vector<StoredEntry>& entries, const std::vector<Placement>& batch,
               const std::vector<std::size_t>& items, std::vector<std::size_t>& changed)
{
    std::set<int> taken;
    for (const StoredEntry& entry : entries)
        taken.insert(entry.minutes.begin(), entry.minutes.end());
    int written = 0;
    for (const std::size_t item : items) {
        const Placement& placing = batch[item];
        const int minute = static_cast<int>(placing.when - dayMinute);
        const auto at = [minute](const StoredEntry& entry) {
            return std::find(entry.minutes.begin(), entry.minutes.end(), minute) != entry.minutes.end();
        };
        // Already there: at its minute, or past the run of taken minutes that follows it, where an earlier
        // fill that ended before it recorded its extent put it.
        const int runEnd = core::freeMinuteFrom(taken, minute).value_or(static_cast<int>(kMinutesPerDay));
        if (std::any_of(entries.begin(), entries.end(), [&](const StoredEntry& entry) {
                return entry.isText && entry.text == placing.text &&
                       std::any_of(entry.minutes.begin(), entry.minutes.end(),
                                   [&](int m) { return m >= minute && m < runEnd; });
            }))
            continue;
        std::size_t index = 0;
        if (const auto free = core::freeMinuteFrom(taken, minute)) {
            entries.push_back(
                {core::slotName(core::fromMinute(dayMinute + *free)), {*free}, placing.text, true});
            taken.insert(*free);
            index = entries.size() - 1;
        } else {
            const auto joined = std::find_if(entries.begin(), entries.end(), at);
            if (joined == entries.end())
                continue;
            joined->text = core::joinEntryTexts(joined->text, placing.text);
            joined->isText = true;
            index = static_cast<std::size_t>(joined - entries.begin());
        }
        if (std::find(changed.begin(), changed.end(), index) == changed.end())
            changed.push_back(index);
        ++written;
    }
    return written;
}

// Opens a day's key for reading and setting values: nothing when it is not there (`create` makes it).
// Any other failure raises.
platform::RegistryKey openDay(core::Minute dayMinute, bool create)
{
    const std::string path = EntryValueKey(core::fromMinute(dayMinute));
    platform::RegistryKey key =
        create ? platform::RegistryKey::Create(HKEY_LOCAL_MACHINE, path, KEY_READ | KEY_SET_VALUE)
               : platform::RegistryKey::Open(HKEY_LOCAL_MACHINE, path, KEY_READ | KEY_SET_VALUE);
    if (!key && (create || key.Error() != ERROR_FILE_NOT_FOUND))
        throw platform::ERegistryException(platform::registryFailureText(
            "Cannot open the entries of " + core::dayText(dayMinute), key.Error()));
    return key;
}

void writeDayValues(const platform::RegistryKey& key, core::Minute dayMinute,
                    const std::vector<StoredEntry>& entries, const std::vector<std::size_t>& changed)
{
    for (const std::size_t index : changed)
        if (const LONG rc = key.WriteString(entries[index].name, entries[index].text); rc != ERROR_SUCCESS)
            throw platform::ERegistryException(platform::registryFailureText(
                "Cannot write the entry " + core::dayText(dayMinute) + " " + entries[index].name, rc));
}

// Places one day's entries where they lose no other entry (placeInDay): the day's values are read once,
// the entries placed against them in memory, and only the new or joined values written. Returns the
// number of entries written; raises when the day cannot be read or a write is refused (the values written
// before that stay).
int placeDay(core::Minute dayMinute, const std::vector<Placement>& batch,
             const std::vector<std::size_t>& items, const core::SlotFormat& format)
{
    platform::RegistryKey key = openDay(dayMinute, false);
    std::vector<StoredEntry> entries = ReadDayEntries(key, format);
    std::vector<std::size_t> changed;
    const int written = placeInDay(dayMinute, entries, batch, items, changed);
    if (changed.empty())
        return written;
    if (!key)
        key = openDay(dayMinute, true);
    writeDayValues(key, dayMinute, entries, changed);
    return written;
}

// The indexes of a batch by the day of their entries, each day's in the batch's order.
std::map<core::Minute, std::vector<std::size_t>> byDay(const std::vector<Placement>& batch)
{
    std::map<core::Minute, std::vector<std::size_t>> days;
    for (std::size_t i = 0; i < batch.size(); ++i)
        days[dayOf(batch[i].when)].push_back(i);
    return days;
}

// What a batch did: the entries written, the rules of the days that failed (they keep their extent) and
// the first failure's text.
struct BatchResult {
    int written = 0;
    std::set<std::size_t> failedRules;
    std::optional<std::string> failure;
};

// Places a batch day by day (placeDay). A day that fails ends the batch, or with `keepGoing` leaves the
// other days to be placed.
BatchResult placeBatch(const std::vector<Placement>& batch, const core::SlotFormat& format, bool keepGoing)
{
    BatchResult result;
    for (const auto& [dayMinute, items] : byDay(batch)) {
        try {
            result.written += placeDay(dayMinute, batch, items, format);
        } catch (const std::exception& error) {
            for (const std::size_t item : items)
                result.failedRules.insert(batch[item].rule);
            if (!result.failure)
                result.failure = error.what();
            if (!keepGoing)
                break;
        }
    }
    return result;
}

// Writes the rules' entries up to `through` in one batch and records the new extent of each rule whose
// entries were all written; a rule that failed keeps its extent and is named in `failedRules`.
BatchResult fillRules(const std::vector<OpenRepeat>& rules, core::Minute now, core::Minute through,
                      const core::SlotFormat& format)
{
    std::vector<Placement> batch;
    std::vector<bool> due(rules.size(), false);
    for (std::size_t i = 0; i < rules.size(); ++i) {
        if (rules[i].stored.rule.writtenThrough >= through)
            continue;
        due[i] = true;
        for (core::PlannedEntry& planned : core::planRepeatEntries(rules[i].stored.rule, now, through))
            batch.push_back({planned.entry, std::move(planned.text), i});
    }
    BatchResult result = placeBatch(batch, format, true);
    for (std::size_t i = 0; i < rules.size(); ++i) {
        if (!due[i] || result.failedRules.count(i) != 0)
            continue;
        try {
            writeWritten(rules[i], through);
        } catch (const std::exception& error) {
            result.failedRules.insert(i);
            if (!result.failure)
                result.failure = error.what();
        }
    }
    return result;
}

// One rule's fill, for the changes of a single rule: raises when any of its entries, or its extent, could
// not be written.
void fillRule(OpenRepeat repeat, core::Minute now, core::Minute through, const core::SlotFormat& format)
{
    std::vector<OpenRepeat> one;
    one.push_back(std::move(repeat));
    const BatchResult result = fillRules(one, now, through, format);
    if (result.failure)
        throw platform::ERegistryException(*result.failure);
}

// Deletes the rule's entries from `now` on that still carry its text, as far as it was written.
void eraseFutureEntries(TRegistryEnhanced& Reg, const core::RepeatRule& rule, core::Minute now,
                        const core::SlotFormat& format)
{
    core::RepeatRule all = rule;
    all.writtenThrough = now - 1 - std::max(rule.beforeMinutes, 0) - kMinutesPerDay;
    for (const core::PlannedEntry& planned : core::planRepeatEntries(all, now, rule.writtenThrough)) {
        const core::Minute dayMinute = dayOf(planned.entry);
        const core::TDateTime day = core::fromMinute(dayMinute);
        const int minute = static_cast<int>(planned.entry - dayMinute);
        const std::vector<StoredEntry> entries = ReadDayEntries(Reg, day, format);
        // The fill put the entry at its minute, or past the run of taken minutes that follows it.
        std::set<int> taken;
        for (const StoredEntry& entry : entries)
            taken.insert(entry.minutes.begin(), entry.minutes.end());
        const int runEnd = core::freeMinuteFrom(taken, minute).value_or(static_cast<int>(kMinutesPerDay));
        for (const StoredEntry& entry : entries) {
            const bool inRun = std::any_of(entry.minutes.begin(), entry.minutes.end(),
                                           [&](int m) { return m >= minute && m < runEnd; });
            if (!entry.isText || entry.text != planned.text || !inRun)
                continue;
            EraseEntry(Reg, day, entry.name);
            break;
        }
    }
}

// The rules that read, in the order of their ids, each with its key open with `access`.
std::vector<OpenRepeat> readRepeats(REGSAM access)
{
    std::vector<OpenRepeat> repeats;
    const platform::RegistryKey root = platform::RegistryKey::Open(HKEY_LOCAL_MACHINE, kRepeatsKey);
    if (!root)
        return repeats;
    for (const std::string& id : root.SubkeyNames()) {
        platform::RegistryKey key = platform::RegistryKey::Open(root.get(), id, access);
        if (const auto rule = readRule(key))
            repeats.push_back({{id, *rule}, std::move(key)});
    }
    std::sort(repeats.begin(), repeats.end(), [](const OpenRepeat& a, const OpenRepeat& b) {
        const std::string& x = a.stored.id;
        const std::string& y = b.stored.id;
        return x.size() != y.size() ? x.size() < y.size() : x < y;
    });
    return repeats;
}

core::RepeatRule checked(core::RepeatRule rule)
{
    if (const auto error = core::repeatRuleError(rule.rule))
        throw std::invalid_argument(*error);
    if (rule.text.empty())
        throw std::invalid_argument("the repeat's text is empty");
    if (rule.beforeMinutes < 0 || rule.beforeMinutes > 7 * kMinutesPerDay)
        throw std::invalid_argument("remind at most a week before");
    rule.rule = core::canonicalRepeatRule(rule.rule);
    rule.writtenThrough = rule.start - 1;
    return rule;
}

// The days of a series' occurrences to come, already written, whose entry is no longer in the store: deleted
// or dismissed by hand, or changed by hand. An edit of the whole series writes its entries to come again;
// these days are excluded from it, so that they stay as the user left them.
std::set<core::Minute> goneOccurrenceDays(TRegistryEnhanced& Reg, const core::RepeatRule& rule,
                                          core::Minute now, const core::SlotFormat& format)
{
    constexpr core::Minute kDay = 1440;
    std::set<core::Minute> gone;
    const int before = std::max(rule.beforeMinutes, 0);
    for (core::Minute occurrence : core::repeatOccurrences(rule, now + before, rule.writtenThrough)) {
        const core::Minute reminder = occurrence - before;
        const core::Minute dayStart = reminder - reminder % kDay;
        const std::string text = core::repeatEntryText(rule, occurrence);
        // The fill puts an entry at its minute, or at the next free one of that day.
        const std::vector<StoredEntry> entries = ReadDayEntries(Reg, core::fromMinute(dayStart), format);
        const bool there = std::any_of(entries.begin(), entries.end(), [&](const StoredEntry& e) {
            return e.isText && e.text == text && !e.minutes.empty() &&
                   e.minutes.front() >= reminder - dayStart;
        });
        if (!there)
            gone.insert(occurrence - occurrence % kDay);
    }
    return gone;
}

} // namespace

bool PlaceEntry(TRegistryEnhanced& Reg, core::Minute when, const std::string& text)
{
    return PlaceEntries(Reg, {{when, text}}) > 0;
}

int PlaceEntries(TRegistryEnhanced&, const std::vector<EntryToPlace>& entries)
{
    std::vector<Placement> batch;
    batch.reserve(entries.size());
    for (const EntryToPlace& entry : entries)
        batch.push_back({entry.when, entry.text, kNoRule});
    const BatchResult result = placeBatch(batch, platform::userSlotFormat(), false);
    if (result.failure)
        throw platform::ERegistryException(*result.failure);
    return result.written;
}

std::vector<StoredRepeat> ReadRepeats()
{
    std::vector<StoredRepeat> repeats;
    for (OpenRepeat& repeat : readRepeats(KEY_READ))
        repeats.push_back(std::move(repeat.stored));
    return repeats;
}

std::string AddRepeat(TRegistryEnhanced& Reg, core::RepeatRule rule, core::TDateTime now)
{
    return AddRepeats(Reg, {std::move(rule)}, now).front();
}

std::vector<std::string> AddRepeats(TRegistryEnhanced&, std::vector<core::RepeatRule> rules,
                                    core::TDateTime now)
{
    for (core::RepeatRule& rule : rules)
        rule = checked(std::move(rule));
    const platform::SettingsLock lock = lockOrRaise();
    unsigned long next = 1;
    const platform::RegistryKey root = platform::RegistryKey::Open(HKEY_LOCAL_MACHINE, kRepeatsKey);
    if (root)
        for (const std::string& name : root.SubkeyNames())
            next = std::max(next, std::strtoul(name.c_str(), nullptr, 10) + 1);
    std::vector<OpenRepeat> added;
    std::vector<std::string> ids;
    for (core::RepeatRule& rule : rules) {
        const std::string id = std::to_string(next++);
        platform::RegistryKey key = writeRuleValues(id, rule);
        added.push_back({{id, std::move(rule)}, std::move(key)});
        ids.push_back(id);
    }
    const core::Minute nowMinute = core::minuteStarted(now);
    const BatchResult result = fillRules(
        added, nowMinute, nowMinute + core::kRepeatHorizonDays * kMinutesPerDay, platform::userSlotFormat());
    if (result.failure)
        throw platform::ERegistryException(*result.failure);
    return ids;
}

void ReplaceRepeat(TRegistryEnhanced& Reg, const std::string& id, core::RepeatRule rule, core::TDateTime now)
{
    rule = checked(std::move(rule));
    const platform::SettingsLock lock = lockOrRaise();
    const auto old = readRule(platform::RegistryKey::Open(HKEY_LOCAL_MACHINE, keyOf(id)));
    if (!old)
        throw std::invalid_argument("there is no repeat " + id);
    const core::Minute nowMinute = core::minuteStarted(now);
    const core::SlotFormat format = platform::userSlotFormat();
    // What the user deleted or changed by hand stays so: the new rule skips those days.
    for (const core::Minute day : goneOccurrenceDays(Reg, *old, nowMinute, format))
        rule.excludedDays.insert(day);
    eraseFutureEntries(Reg, *old, nowMinute, format);
    platform::RegistryKey key = writeRuleValues(id, rule);
    fillRule({{id, rule}, std::move(key)}, nowMinute, nowMinute + core::kRepeatHorizonDays * kMinutesPerDay,
             format);
}

void DeleteRepeat(TRegistryEnhanced& Reg, const std::string& id, core::TDateTime now)
{
    const platform::SettingsLock lock = lockOrRaise();
    const auto old = readRule(platform::RegistryKey::Open(HKEY_LOCAL_MACHINE, keyOf(id)));
    if (!old)
        throw std::invalid_argument("there is no repeat " + id);
    eraseFutureEntries(Reg, *old, core::minuteStarted(now), platform::userSlotFormat());
    const platform::RegistryKey root =
        platform::RegistryKey::Open(HKEY_LOCAL_MACHINE, kRepeatsKey, KEY_ALL_ACCESS);
    if (!root || RegDeleteKeyA(root.get(), id.c_str()) != ERROR_SUCCESS)
        throw platform::ERegistryException("Cannot delete the repeat " + id);
}

StoreReplaced ReplaceStore(TRegistryEnhanced&, const std::vector<EntryToPlace>& entries,
                           std::vector<core::RepeatRule> rules, core::TDateTime now)
{
    for (core::RepeatRule& rule : rules)
        rule = checked(std::move(rule));
    const platform::SettingsLock lock = lockOrRaise();
    const core::Minute nowMinute = core::minuteStarted(now);
    const core::Minute through = nowMinute + core::kRepeatHorizonDays * kMinutesPerDay;

    // The new store in memory, as PlaceEntries and then AddRepeats would make it in an empty one.
    std::map<core::Minute, std::vector<StoredEntry>> days;
    StoreReplaced result;
    std::vector<Placement> batch;
    for (const EntryToPlace& entry : entries)
        batch.push_back({entry.when, entry.text, kNoRule});
    std::vector<std::size_t> changed;
    for (const auto& [dayMinute, items] : byDay(batch))
        result.entries += placeInDay(dayMinute, days[dayMinute], batch, items, changed);
    batch.clear();
    for (std::size_t i = 0; i < rules.size(); ++i) {
        if (rules[i].writtenThrough >= through)
            continue;
        for (core::PlannedEntry& planned : core::planRepeatEntries(rules[i], nowMinute, through))
            batch.push_back({planned.entry, std::move(planned.text), i});
        rules[i].writtenThrough = through;
    }
    for (const auto& [dayMinute, items] : byDay(batch))
        placeInDay(dayMinute, days[dayMinute], batch, items, changed);

    // Written over the old store first, so that a write the registry refuses leaves the old values that
    // were not overwritten; what is left of the old store goes only once all is written.
    std::set<std::string> dayKeys;
    for (const auto& [dayMinute, dayEntries] : days) {
        if (dayEntries.empty())
            continue;
        std::vector<std::size_t> all(dayEntries.size());
        for (std::size_t i = 0; i < all.size(); ++i)
            all[i] = i;
        writeDayValues(openDay(dayMinute, true), dayMinute, dayEntries, all);
        dayKeys.insert(EntryKeyName(core::fromMinute(dayMinute)));
    }
    std::set<std::string> ruleKeys;
    for (std::size_t i = 0; i < rules.size(); ++i) {
        const std::string id = std::to_string(i + 1);
        writeRuleValues(id, rules[i]);
        ruleKeys.insert(id);
        result.ids.push_back(id);
    }
    // The rest of the old store: keys that the new one does not have, and their values that it does not
    // write.
    const auto keepOnly = [](const char* top, const std::set<std::string>& kept,
                             const std::function<std::set<std::string>(const std::string&)>& valuesOf) {
        const platform::RegistryKey root =
            platform::RegistryKey::Open(HKEY_LOCAL_MACHINE, top, KEY_ALL_ACCESS);
        if (!root && root.Error() == ERROR_FILE_NOT_FOUND)
            return;
        LONG error = ERROR_SUCCESS;
        const std::vector<std::wstring> subkeys = root.WideSubkeyNames(error);
        if (!root || error != ERROR_SUCCESS)
            throw platform::ERegistryException(platform::registryFailureText(
                std::string("Cannot list ") + top, !root ? root.Error() : error));
        for (const std::wstring& sub : subkeys) {
            const std::string name(sub.begin(), sub.end());
            if (kept.count(name) == 0 || std::wstring(name.begin(), name.end()) != sub) {
                if (const LONG rc = RegDeleteTreeW(root.get(), sub.c_str()); rc != ERROR_SUCCESS)
                    throw platform::ERegistryException(
                        platform::registryFailureText(std::string("Cannot delete ") + top + "\\" + name, rc));
                RegDeleteKeyW(root.get(), sub.c_str());
                continue;
            }
            const platform::RegistryKey key =
                platform::RegistryKey::Open(root.get(), name, KEY_READ | KEY_SET_VALUE);
            const std::vector<platform::WideRegistryValue> values = key.WideValues(error);
            if (error != ERROR_SUCCESS)
                throw platform::ERegistryException(
                    platform::registryFailureText(std::string("Cannot list ") + top + "\\" + name, error));
            const std::set<std::string> wanted = valuesOf(name);
            for (const platform::WideRegistryValue& value : values) {
                const std::string valueName(value.name.begin(), value.name.end());
                if (wanted.count(valueName) != 0 &&
                    std::wstring(valueName.begin(), valueName.end()) == value.name)
                    continue;
                if (const LONG rc = RegDeleteValueW(key.get(), value.name.c_str()); rc != ERROR_SUCCESS)
                    throw platform::ERegistryException(platform::registryFailureText(
                        std::string("Cannot delete a value of ") + top + "\\" + name, rc));
            }
        }
        // Values of the top key itself belong to no day and no rule.
        for (const platform::WideRegistryValue& value : root.WideValues(error))
            if (const LONG rc = RegDeleteValueW(root.get(), value.name.c_str()); rc != ERROR_SUCCESS)
                throw platform::ERegistryException(
                    platform::registryFailureText(std::string("Cannot delete a value of ") + top, rc));
    };
    std::map<std::string, std::set<std::string>> dayValues;
    for (const auto& [dayMinute, dayEntries] : days)
        for (const StoredEntry& entry : dayEntries)
            dayValues[EntryKeyName(core::fromMinute(dayMinute))].insert(entry.name);
    keepOnly(kEntriesKey, dayKeys, [&](const std::string& day) { return dayValues[day]; });
    std::set<std::string> ruleValues;
    for (const auto& [name, text] : core::repeatRuleValues(core::RepeatRule{}))
        ruleValues.insert(name);
    keepOnly(kRepeatsKey, ruleKeys, [&](const std::string&) { return ruleValues; });
    return result;
}

int FillRepeatHorizon(TRegistryEnhanced&, core::TDateTime now, unsigned long patienceMs)
{
    platform::SettingsLock lock;
    try {
        lock =
            platform::SettingsLock::take(patienceMs, {}, platform::SettingsLock::Waiting::answeringWindows);
    } catch (const std::exception&) {
    }
    if (!lock)
        return -1;
    const core::Minute nowMinute = core::minuteStarted(now);
    const core::Minute through = nowMinute + core::kRepeatHorizonDays * kMinutesPerDay;
    // One batch for every rule: each day is read once and written once. A rule whose entries cannot all
    // be written keeps its extent; the next fill writes what is missing.
    return fillRules(readRepeats(KEY_READ | KEY_SET_VALUE), nowMinute, through, platform::userSlotFormat())
        .written;
}

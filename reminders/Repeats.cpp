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

void writeRuleValues(const std::string& id, const core::RepeatRule& rule)
{
    const platform::RegistryKey key = platform::RegistryKey::Create(HKEY_LOCAL_MACHINE, keyOf(id));
    if (!key)
        throw platform::ERegistryException("Cannot create the repeat's key: " +
                                           platform::systemErrorText(key.Error()));
    for (const auto& [name, text] : core::repeatRuleValues(rule))
        if (const LONG rc = key.WriteString(name, text); rc != ERROR_SUCCESS)
            throw platform::ERegistryException("Cannot write the repeat's " + name + ": " +
                                               platform::systemErrorText(rc));
}

void writeWritten(const std::string& id, core::Minute through)
{
    const platform::RegistryKey key =
        platform::RegistryKey::Open(HKEY_LOCAL_MACHINE, keyOf(id), KEY_ALL_ACCESS);
    if (!key || key.WriteString("Written", core::minuteText(through)) != ERROR_SUCCESS)
        throw platform::ERegistryException("Cannot record how far the repeat " + id + " is written");
}

std::optional<core::RepeatRule> readRule(const platform::RegistryKey& key)
{
    std::map<std::string, std::string> values;
    for (const std::string& name : key.ValueNames())
        if (const auto text = key.ReadString(name))
            values[name] = *text;
    return core::readRepeatRule(values);
}

// The entries of the days a fill has read, by the minute of their midnight, kept up to date with what the
// fill writes: a day is read once per fill, while the settings lock keeps other writers out.
using DayEntries = std::map<core::Minute, std::vector<StoredEntry>>;

// Writes one planned entry where it loses no other entry (see Repeats.h). Returns whether it wrote.
bool placeEntry(TRegistryEnhanced& Reg, const core::PlannedEntry& planned, const core::SlotFormat& format,
                DayEntries& days)
{
    const core::Minute dayMinute = dayOf(planned.entry);
    const core::TDateTime day = core::fromMinute(dayMinute);
    const int minute = static_cast<int>(planned.entry - dayMinute);
    auto found = days.find(dayMinute);
    if (found == days.end())
        found = days.emplace(dayMinute, ReadDayEntries(Reg, day, format)).first;
    std::vector<StoredEntry>& entries = found->second;
    std::set<int> taken;
    for (const StoredEntry& entry : entries) {
        const bool here =
            std::find(entry.minutes.begin(), entry.minutes.end(), minute) != entry.minutes.end();
        if (here && entry.isText && entry.text == planned.text)
            return false;
        taken.insert(entry.minutes.begin(), entry.minutes.end());
    }
    if (const auto free = core::freeMinuteFrom(taken, minute)) {
        const std::string name = WriteEntry(Reg, day, core::fromMinute(dayMinute + *free), planned.text);
        entries.push_back({name, {*free}, planned.text, true});
        return true;
    }
    for (StoredEntry& entry : entries) {
        if (std::find(entry.minutes.begin(), entry.minutes.end(), minute) == entry.minutes.end())
            continue;
        const std::string joined = core::joinEntryTexts(entry.text, planned.text);
        Reg.RootKey = hkLocalMachine;
        Reg.Key = EntryValueKey(day);
        Reg.WriteValue(entry.name, core::Variant::string(joined));
        entry.text = joined;
        entry.isText = true;
        return true;
    }
    return false;
}

// Writes a rule's entries up to `through` and records the extent. Returns the number written.
int fillRule(TRegistryEnhanced& Reg, const std::string& id, const core::RepeatRule& rule, core::Minute now,
             core::Minute through, const core::SlotFormat& format, DayEntries& days)
{
    if (rule.writtenThrough >= through)
        return 0;
    int written = 0;
    for (const core::PlannedEntry& planned : core::planRepeatEntries(rule, now, through))
        written += placeEntry(Reg, planned, format, days) ? 1 : 0;
    writeWritten(id, through);
    return written;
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

} // namespace

bool PlaceEntry(TRegistryEnhanced& Reg, core::Minute when, const std::string& text)
{
    DayEntries days;
    return placeEntry(Reg, {when, when, text}, platform::userSlotFormat(), days);
}

std::vector<StoredRepeat> ReadRepeats()
{
    std::vector<StoredRepeat> repeats;
    const platform::RegistryKey root = platform::RegistryKey::Open(HKEY_LOCAL_MACHINE, kRepeatsKey);
    if (!root)
        return repeats;
    for (const std::string& id : root.SubkeyNames())
        if (const auto rule = readRule(platform::RegistryKey::Open(root.get(), id)))
            repeats.push_back({id, *rule});
    std::sort(repeats.begin(), repeats.end(), [](const StoredRepeat& a, const StoredRepeat& b) {
        return a.id.size() != b.id.size() ? a.id.size() < b.id.size() : a.id < b.id;
    });
    return repeats;
}

std::string AddRepeat(TRegistryEnhanced& Reg, core::RepeatRule rule, core::TDateTime now)
{
    rule = checked(std::move(rule));
    const platform::SettingsLock lock = lockOrRaise();
    unsigned long next = 1;
    const platform::RegistryKey root = platform::RegistryKey::Open(HKEY_LOCAL_MACHINE, kRepeatsKey);
    if (root)
        for (const std::string& name : root.SubkeyNames())
            next = std::max(next, std::strtoul(name.c_str(), nullptr, 10) + 1);
    const std::string id = std::to_string(next);
    writeRuleValues(id, rule);
    const core::Minute nowMinute = core::minuteOf(now);
    DayEntries days;
    fillRule(Reg, id, rule, nowMinute, nowMinute + core::kRepeatHorizonDays * kMinutesPerDay,
             platform::userSlotFormat(), days);
    return id;
}

void ReplaceRepeat(TRegistryEnhanced& Reg, const std::string& id, core::RepeatRule rule, core::TDateTime now)
{
    rule = checked(std::move(rule));
    const platform::SettingsLock lock = lockOrRaise();
    const auto old = readRule(platform::RegistryKey::Open(HKEY_LOCAL_MACHINE, keyOf(id)));
    if (!old)
        throw std::invalid_argument("there is no repeat " + id);
    const core::Minute nowMinute = core::minuteOf(now);
    const core::SlotFormat format = platform::userSlotFormat();
    eraseFutureEntries(Reg, *old, nowMinute, format);
    writeRuleValues(id, rule);
    DayEntries days;
    fillRule(Reg, id, rule, nowMinute, nowMinute + core::kRepeatHorizonDays * kMinutesPerDay, format, days);
}

void DeleteRepeat(TRegistryEnhanced& Reg, const std::string& id, core::TDateTime now)
{
    const platform::SettingsLock lock = lockOrRaise();
    const auto old = readRule(platform::RegistryKey::Open(HKEY_LOCAL_MACHINE, keyOf(id)));
    if (!old)
        throw std::invalid_argument("there is no repeat " + id);
    eraseFutureEntries(Reg, *old, core::minuteOf(now), platform::userSlotFormat());
    const platform::RegistryKey root =
        platform::RegistryKey::Open(HKEY_LOCAL_MACHINE, kRepeatsKey, KEY_ALL_ACCESS);
    if (!root || RegDeleteKeyA(root.get(), id.c_str()) != ERROR_SUCCESS)
        throw platform::ERegistryException("Cannot delete the repeat " + id);
}

int FillRepeatHorizon(TRegistryEnhanced& Reg, core::TDateTime now, unsigned long patienceMs)
{
    platform::SettingsLock lock;
    try {
        lock =
            platform::SettingsLock::take(patienceMs, {}, platform::SettingsLock::Waiting::answeringWindows);
    } catch (const std::exception&) {
    }
    if (!lock)
        return -1;
    const core::Minute nowMinute = core::minuteOf(now);
    const core::Minute through = nowMinute + core::kRepeatHorizonDays * kMinutesPerDay;
    const core::SlotFormat format = platform::userSlotFormat();
    int written = 0;
    DayEntries days;
    for (const StoredRepeat& repeat : ReadRepeats()) {
        try {
            written += fillRule(Reg, repeat.id, repeat.rule, nowMinute, through, format, days);
        } catch (const std::exception&) {
            // This rule keeps its extent; the next fill writes what is missing.
        }
    }
    return written;
}

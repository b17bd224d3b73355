/*
 * Shows, adds, edits, deletes, imports and exports the reminders that calendar keeps, working
 * straight on the registry. A change to the entries ends in Changed, which reads the stored days
 * and series again and then refreshes the bold days, the chosen day's list and the status line.
 * The list joins two sources, the stored entries and the occurrences of series that are not yet
 * written, and a number kept with each row tells them apart. The dialogs work on copies and write
 * under the settings lock. Only the reading and planning of an import runs on a worker thread.
 */
#include "config/RemindersPage.h"

#include "config/OwnDialog.h"
#include "config/RemindersIds.h"
#include "core/EntryNames.h"
#include "core/RepeatRule.h"
#include "core/SettingsKeys.h"
#include "platform/Process.h"
#include "platform/Regional.h"
#include "platform/SystemError.h"

#include <commdlg.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <map>
#include <set>
#include <stdexcept>

namespace config {

namespace {

// The class and the title of calendar's application window, the pair that its single-instance check
// compares.
constexpr const char* kCalendarClass = "QxApplication";
constexpr const char* kCalendarTitle = "Qornex Popup";
constexpr const char* kCalendarProgram = "calendar.exe";

// The code of the month calendar's request for its bold days, as the system's control sends it. The
// cross-compiler's header gives MCN_GETDAYSTATE another value (MCN_FIRST + 3), which no control sends:
// the request went unanswered and a month that the user turned to showed no bold day.
constexpr UINT kMonthGetDayState = 0U - 747U;

// The page looks again this often whether calendar runs and reminders are on.
constexpr UINT_PTR kStateTimer = 1;
// In milliseconds, so a calendar that starts or ends shows in the status after about a second.
constexpr UINT kStateInterval = 1000;

// The list's own procedure before the page's: it keeps Enter for the list while an entry is chosen, so that
// Enter edits the entry (NM_RETURN) instead of pressing the sheet's default button.
LRESULT CALLBACK entryListProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id, DWORD_PTR)
{
    // The dialog manager passes the waiting key message in lParam; a general query carries none,
    // so lParam is tested before it is read. The count of selected rows leaves Enter to the
    // default button while no entry is chosen.
    if (message == WM_GETDLGCODE && lParam != 0) {
        const auto* pending = reinterpret_cast<const MSG*>(lParam);
        if (pending->message == WM_KEYDOWN && pending->wParam == VK_RETURN &&
            SendMessageA(list, LVM_GETSELECTEDCOUNT, 0, 0) > 0)
            return DefSubclassProc(list, message, wParam, lParam) | DLGC_WANTMESSAGE;
    } else if (message == WM_NCDESTROY) {
        // WM_NCDESTROY is the last message a window gets, so the subclass has to come off here.
        RemoveWindowSubclass(list, entryListProc, id);
    }
    return DefSubclassProc(list, message, wParam, lParam);
}

// A callback for EnumWindows: TRUE goes on to the next window and FALSE ends the walk. The flag
// behind `found` is set at the first window whose class and title both match exactly.
BOOL CALLBACK findCalendar(HWND window, LPARAM found)
{
    // Used for the class and then for the title. A name longer than 63 characters is cut, but it
    // cannot match by that, as both names looked for are far shorter.
    char text[64] = {};
    if (GetClassNameA(window, text, sizeof text) <= 0 || std::strcmp(text, kCalendarClass) != 0)
        return TRUE;
    if (GetWindowTextA(window, text, sizeof text) <= 0 || std::strcmp(text, kCalendarTitle) != 0)
        return TRUE;
    *reinterpret_cast<bool*>(found) = true;
    return FALSE;
}

// "PopUP" as calendar reads it; a value calendar cannot read counts as off, as calendar then reminds of
// nothing either.
bool remindersOn()
{
    try {
        return ReadIntegerSetting(HKEY_LOCAL_MACHINE, kCalendarKey, valueName::kPopUP, 0) != 0;
    } catch (const std::exception&) {
        return false;
    }
}

// Takes a minute of the day: 545 gives "09:05". The hour wraps at 24, so 1440 gives "00:00" and
// not "24:00".
std::string minuteText(int minute)
{
    char text[8];
    std::snprintf(text, sizeof text, "%02d:%02d", minute / 60 % 24, minute % 60);
    return text;
}

// For dates that the month calendar itself supplies, as encodeDate is given them unchecked. What
// the entry dialog's pickers show goes through tryEncodeDate instead. The time of day is dropped.
core::TDateTime dayOf(const SYSTEMTIME& st)
{
    return core::encodeDate(st.wYear, st.wMonth, st.wDay);
}

// The way back from dayOf, with an optional minute of the day from 0 to 1439.
SYSTEMTIME systemTimeOf(core::TDateTime day, int minute = 0)
{
    const core::DateParts d = core::decodeDate(day);
    SYSTEMTIME st{};
    st.wYear = static_cast<WORD>(d.year);
    st.wMonth = static_cast<WORD>(d.month);
    st.wDay = static_cast<WORD>(d.day);
    // SYSTEMTIME counts Sunday as 0, while core::dayOfWeek counts it as 1.
    st.wDayOfWeek = static_cast<WORD>(core::dayOfWeek(day) - 1);
    // The hour is not wrapped as in minuteText: a minute of 1440 would give hour 24, which no
    // picker takes.
    st.wHour = static_cast<WORD>(minute / 60);
    st.wMinute = static_cast<WORD>(minute % 60);
    return st;
}

// The wording for the questions of SaveEntry: 545 gives "09:05 on " followed by the day as the
// platform writes dates.
std::string entryPlace(core::TDateTime day, int minute)
{
    return minuteText(minute) + " on " + platform::dateText(day);
}

// Asked before an entry or a series is saved and before a day is looked up for its bold mark. Days
// of other years share one key, so entries kept there could not be told apart by day.
bool isEntryYear(int year)
{
    return year >= core::kDosFirstYear && year <= core::kDosLastYear;
}

// Both weekday tables start with Monday, as do weekdayIndex, the bits of RepeatChoice::weekdays
// and the check boxes counted from IDC_ENTRY_WEEKDAY. They have to keep the same order, or a box
// would stand for another day than the rule.
constexpr const char* kWeekdayCodes[] = {"MO", "TU", "WE", "TH", "FR", "SA", "SU"};
// Indexed by the week minus 1. Four are enough, since weekOfMonth gives -1 for a fifth week and
// the text then says "last".
constexpr const char* kWeekOrdinals[] = {"first", "second", "third", "fourth"};
constexpr const char* kWeekdayNames[] = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                         "Friday", "Saturday", "Sunday"};
// The items of "Repeat", in the order of the list; "as stored" comes last, only for a rule that the other
// choices do not describe.
constexpr const char* kRepeatItems[] = {"None", "Daily", "Weekly", "Monthly", "Yearly"};
// Positions in the combo box, compared with what CB_GETCURSEL gives, so they must match the order
// of kRepeatItems. Position 5 is the item that fillRepeatControls appends behind the five fixed
// ones.
constexpr int kRepeatNone = 0, kRepeatDaily = 1, kRepeatWeekly = 2, kRepeatMonthly = 3, kRepeatYearly = 4,
              kRepeatAsStored = 5;
// "Remind me N minutes before" and "after N times" take at most these.
constexpr int kMostMinutesBefore = 7 * 1440;
// Both limits fit the lengths that fillRepeatControls allows in the fields: 9999 has four digits,
// and 7 * 1440 = 10080 has five. A stored rule with a larger COUNT is kept as stored.
constexpr int kMostTimes = 9999;

// Monday 0 .. Sunday 6.
int weekdayIndex(core::TDateTime day)
{
    // dayOfWeek gives 2 for Monday and 1 for Sunday: (2 + 5) % 7 = 0 and (1 + 5) % 7 = 6.
    return (core::dayOfWeek(day) + 5) % 7;
}

// The week of the month of a day for "the Nth weekday": 1..4, or -1 for the fifth (the last).
int weekOfMonth(core::TDateTime day)
{
    // Day 7 gives 1, day 8 gives 2 and day 28 gives 4; days 29 to 31 give 5 and so -1. A weekday
    // on the 22nd to 28th counts as the fourth even in a month where it is also the last.
    const int week = (core::decodeDate(day).day - 1) / 7 + 1;
    return week > 4 ? -1 : week;
}

// Splits a rule at its semicolons: "FREQ=WEEKLY;BYDAY=MO,TU" gives FREQ with "WEEKLY" and BYDAY
// with "MO,TU". Names are taken as written, with no change of case, and a name given twice keeps
// its last value. A part without an equals sign stays in the map with an empty value, so that
// RepeatChoiceOf does not overlook it.
std::map<std::string, std::string> ruleParts(const std::string& rule)
{
    std::map<std::string, std::string> parts;
    std::size_t at = 0;
    while (at <= rule.size()) {
        // Without a further semicolon find gives npos, which min turns into the end of the text;
        // `at` then becomes size + 1 and the loop ends.
        const std::size_t end = std::min(rule.find(';', at), rule.size());
        const std::string part = rule.substr(at, end - at);
        if (const std::size_t equals = part.find('='); equals != std::string::npos)
            parts[part.substr(0, equals)] = part.substr(equals + 1);
        else if (!part.empty())
            parts[part] = "";
        at = end + 1;
    }
    return parts;
}

// What the entry dialog starts with and, once it is closed with OK, the entry it wrote. With `series`, the
// dialog edits that whole series; `oldText` is the text of the edited entry (edit.oldName).
struct EntryDialog {
    // The page's own registry object. The struct lives on the stack of runEntryDialog, which waits
    // for the modal dialog, so the reference holds as long as the dialog does.
    TRegistryEnhanced& Reg;
    EntryEdit edit;
    const char* caption;
    std::optional<StoredRepeat> series;
    std::string oldText;
    // The minute the dialog was opened with. With oldText it lets saveRepeat write an erased entry
    // back.
    int oldMinute = 0;
};

// The control fills in both date and time, and the caller takes the half it needs. If nothing is
// filled in, the zeros stay, and a date of zeros is one that tryEncodeDate refuses.
SYSTEMTIME pickerTime(HWND dialog, int id)
{
    SYSTEMTIME time{};
    SendDlgItemMessageA(dialog, id, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&time));
    return time;
}

// Overwrites the day, the minute and the text only. oldName and oldDay stay as the caller set
// them, since the saves need them to find the entry that is edited.
void readDialog(HWND dialog, EntryEdit& edit)
{
    const SYSTEMTIME date = pickerTime(dialog, IDC_ENTRY_DATE);
    const SYSTEMTIME time = pickerTime(dialog, IDC_ENTRY_TIME);
    // A date that cannot be encoded becomes day 0, which SaveEntry and saveRepeat both refuse.
    edit.day = core::tryEncodeDate(date.wYear, date.wMonth, date.wDay).value_or(0);
    edit.minute = time.wHour * 60 + time.wMinute;
    edit.text = textOf(dialog, IDC_ENTRY_TEXT);
}

// Gives -1 when no item is chosen; readRepeat and showRepeatControls both treat that like "None".
int repeatItem(HWND dialog)
{
    return static_cast<int>(SendDlgItemMessageA(dialog, IDC_ENTRY_REPEAT, CB_GETCURSEL, 0, 0));
}

// The repeat the dialog's controls describe now; nothing but a refusal's words when a number is no number.
RepeatChoice readRepeat(HWND dialog, const std::string& storedRule, std::string& refusal)
{
    RepeatChoice choice;
    switch (repeatItem(dialog)) {
    case kRepeatDaily:
        choice.kind = RepeatKind::daily;
        break;
    case kRepeatWeekly:
        choice.kind = RepeatKind::weekly;
        // The seven boxes have ids in a row, and box n sets bit n: Monday and Wednesday give 1 + 4
        // = 5.
        for (int day = 0; day < 7; ++day)
            if (checked(dialog, IDC_ENTRY_WEEKDAY + day))
                choice.weekdays |= 1u << day;
        break;
    case kRepeatMonthly:
        choice.kind = checked(dialog, IDC_ENTRY_MONTH_WEEKDAY) ? RepeatKind::monthlyOnWeekday
                                                               : RepeatKind::monthlyOnDay;
        break;
    case kRepeatYearly:
        choice.kind = RepeatKind::yearly;
        break;
    case kRepeatAsStored:
        choice.kind = RepeatKind::asStored;
        choice.stored = storedRule;
        // The stored text carries its own end, so the end controls, which are disabled for this
        // item, are not read.
        return choice;
    default:
        return choice;
    }
    if (checked(dialog, IDC_ENTRY_END_ON)) {
        choice.end = RepeatEnd::onDay;
        const SYSTEMTIME until = pickerTime(dialog, IDC_ENTRY_END_DATE);
        choice.untilDay = core::tryEncodeDate(until.wYear, until.wMonth, until.wDay).value_or(0);
    } else if (checked(dialog, IDC_ENTRY_END_AFTER)) {
        choice.end = RepeatEnd::afterCount;
        // A count that cannot be used leaves 0 in the choice together with the refusal's words;
        // the dialog stops at the words before the choice is used.
        const auto count = wholeNumber(textOf(dialog, IDC_ENTRY_END_COUNT), 1, kMostTimes);
        if (!count)
            refusal = "\"After\" takes a number of times from 1 to " + std::to_string(kMostTimes) + ".";
        choice.count = static_cast<int>(count.value_or(0));
    }
    return choice;
}

// Shows the controls of the chosen frequency only, and words the monthly choices for the chosen day.
void showRepeatControls(HWND dialog)
{
    // Has to run after each change of the repeat, of the end and of the date, as all three are
    // read from the controls here and nothing is remembered between calls.
    const int item = repeatItem(dialog);
    const bool repeats = item > kRepeatNone;
    const auto show = [dialog](int id, bool on) {
        ShowWindow(GetDlgItem(dialog, id), on ? SW_SHOW : SW_HIDE);
    };
    for (int day = 0; day < 7; ++day)
        show(IDC_ENTRY_WEEKDAY + day, item == kRepeatWeekly);
    show(IDC_ENTRY_MONTH_DAY, item == kRepeatMonthly);
    show(IDC_ENTRY_MONTH_WEEKDAY, item == kRepeatMonthly);
    show(IDC_ENTRY_STORED_RULE, item == kRepeatAsStored);
    // The minutes before each time belong to any repeat, a rule kept as stored included, so they
    // follow `repeats` and not `ends`.
    for (int id : {IDC_ENTRY_BEFORE_LABEL, IDC_ENTRY_BEFORE, IDC_ENTRY_BEFORE_UNIT})
        EnableWindow(GetDlgItem(dialog, id), repeats);
    // A rule kept as stored keeps its own end too.
    const bool ends = repeats && item != kRepeatAsStored;
    for (int id : {IDC_ENTRY_ENDS_LABEL, IDC_ENTRY_END_NEVER, IDC_ENTRY_END_ON, IDC_ENTRY_END_AFTER})
        EnableWindow(GetDlgItem(dialog, id), ends);
    // The day and the count can be changed only while their own button is checked.
    EnableWindow(GetDlgItem(dialog, IDC_ENTRY_END_DATE), ends && checked(dialog, IDC_ENTRY_END_ON));
    EnableWindow(GetDlgItem(dialog, IDC_ENTRY_END_COUNT), ends && checked(dialog, IDC_ENTRY_END_AFTER));
    EnableWindow(GetDlgItem(dialog, IDC_ENTRY_END_TIMES), ends && checked(dialog, IDC_ENTRY_END_AFTER));

    const SYSTEMTIME date = pickerTime(dialog, IDC_ENTRY_DATE);
    // Both texts follow from the date picker: a Tuesday the 14th gives "on day 14" and "on the
    // second Tuesday". A date that cannot be encoded leaves the former words.
    if (const auto day = core::tryEncodeDate(date.wYear, date.wMonth, date.wDay)) {
        SetDlgItemTextA(dialog, IDC_ENTRY_MONTH_DAY, ("on day " + std::to_string(date.wDay)).c_str());
        SetDlgItemTextA(dialog, IDC_ENTRY_MONTH_WEEKDAY, MonthlyWeekdayText(*day).c_str());
    }
}

// Runs once for a dialog, at its start: it appends the items to the combo box, so a second call
// would list them twice.
void fillRepeatControls(HWND dialog, const RepeatChoice& choice, core::TDateTime startDay, int beforeMinutes)
{
    HWND list = GetDlgItem(dialog, IDC_ENTRY_REPEAT);
    for (const char* item : kRepeatItems)
        SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
    int item = kRepeatNone;
    switch (choice.kind) {
    case RepeatKind::none:
        break;
    case RepeatKind::daily:
        item = kRepeatDaily;
        break;
    case RepeatKind::weekly:
        item = kRepeatWeekly;
        break;
    case RepeatKind::monthlyOnDay:
    case RepeatKind::monthlyOnWeekday:
        item = kRepeatMonthly;
        break;
    case RepeatKind::yearly:
        item = kRepeatYearly;
        break;
    case RepeatKind::asStored:
        // Appended after the fixed items, so it gets position 5, the value of kRepeatAsStored. The
        // rule's text is only shown here; readRepeat gets it from the stored series.
        SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("As stored"));
        item = kRepeatAsStored;
        SetDlgItemTextA(dialog, IDC_ENTRY_STORED_RULE, choice.stored.c_str());
        break;
    }
    SendMessageA(list, CB_SETCURSEL, static_cast<WPARAM>(item), 0);
    // A weekly repeat starts with the start's own weekday, so that it is never a week of no day.
    const unsigned weekdays = choice.weekdays != 0 ? choice.weekdays : 1u << weekdayIndex(startDay);
    for (int day = 0; day < 7; ++day)
        check(dialog, IDC_ENTRY_WEEKDAY + day, (weekdays >> day) & 1u);
    // Each kind but monthlyOnWeekday checks "on day", so a user who switches to Monthly later
    // finds one of the two already chosen.
    check(dialog, choice.kind == RepeatKind::monthlyOnWeekday ? IDC_ENTRY_MONTH_WEEKDAY : IDC_ENTRY_MONTH_DAY,
          true);
    check(dialog,
          choice.end == RepeatEnd::onDay        ? IDC_ENTRY_END_ON
          : choice.end == RepeatEnd::afterCount ? IDC_ENTRY_END_AFTER
                                                : IDC_ENTRY_END_NEVER,
          true);
    // Without an end day, "on" offers the start's day a year on.
    const core::DateParts start = core::decodeDate(startDay);
    // Day 28 exists in every month, so cutting the day there keeps the date valid in the next
    // year: a start on 29 February offers 28 February. If even that cannot be encoded, the start's
    // own day is offered.
    SYSTEMTIME until = systemTimeOf(
        choice.untilDay != 0
            ? choice.untilDay
            : core::tryEncodeDate(start.year + 1, start.month, std::min(start.day, 28)).value_or(startDay));
    SendDlgItemMessageA(dialog, IDC_ENTRY_END_DATE, DTM_SETSYSTEMTIME, GDT_VALID,
                        reinterpret_cast<LPARAM>(&until));
    // A count of 0 means that the series has none. The 10 is then only an offer, which counts once
    // "after" is checked.
    SetDlgItemTextA(dialog, IDC_ENTRY_END_COUNT,
                    std::to_string(choice.count > 0 ? choice.count : 10).c_str());
    SetDlgItemTextA(dialog, IDC_ENTRY_BEFORE, std::to_string(beforeMinutes).c_str());
    SendDlgItemMessageA(dialog, IDC_ENTRY_BEFORE, EM_SETLIMITTEXT, 5, 0);
    SendDlgItemMessageA(dialog, IDC_ENTRY_END_COUNT, EM_SETLIMITTEXT, 4, 0);
    // Last, since it reads the list's choice and the buttons set above. The date picker it reads
    // as well has been filled by the caller.
    showRepeatControls(dialog);
}

// Replaces series `id` by `rule` (ReplaceRepeat, which keeps away the days whose entry to come was
// deleted or changed by hand), keeping the days the series excludes now as well. The caller holds the lock.
void replaceSeries(TRegistryEnhanced& Reg, const std::string& id, core::RepeatRule rule, core::TDateTime now)
{
    // Reads the series again instead of trusting the copy that the page loaded, so that days
    // excluded by another writer since then are not lost. The sets are joined, so a day in both
    // counts once, and an id that is no longer stored adds nothing.
    for (const StoredRepeat& stored : ReadRepeats())
        if (stored.id == id)
            rule.excludedDays.insert(stored.rule.excludedDays.begin(), stored.rule.excludedDays.end());
    ReplaceRepeat(Reg, id, rule, now);
}

// Saves the series that the dialog describes: a new rule, or the edited series, whose entries to come are
// written again. An entry that became a series goes, and comes back when the rule cannot be saved. False
// when the dialog's values were refused (the user was told why).
bool saveRepeat(HWND dialog, EntryDialog& state, const EntryEdit& edit, const RepeatChoice& choice,
                int beforeMinutes)
{
    // Gives false, so that each check below can tell the user and leave in one statement.
    const auto refuse = [dialog](const std::string& text) {
        showMessage(dialog, text, MB_ICONSTOP);
        return false;
    };
    // A text of nothing but spaces and tabs counts as no text.
    if (edit.text.find_first_not_of(" \t") == std::string::npos)
        return refuse("The entry has no text. Type what the reminder is to say.");
    // Day 0 stands for a date that could not be read; it is tested first, so that it is never
    // decoded.
    if (edit.day == 0 || !isEntryYear(core::decodeDate(edit.day).year))
        return refuse("Calendar keeps entries only for days from 1980 to 2099. Choose a day in those years.");
    // Without this refusal RepeatRuleOf would silently put in the weekday of the start.
    if (choice.kind == RepeatKind::weekly && choice.weekdays == 0)
        return refuse("Choose at least one day of the week that the entry repeats on.");
    // An end day that could not be read is 0 and so lies before the start as well.
    if (choice.end == RepeatEnd::onDay && choice.untilDay < edit.day)
        return refuse("The series would end before it starts. Choose an end on or after " +
                      platform::dateText(edit.day) + ".");
    core::RepeatRule rule;
    // Counted in minutes: the first minute of the day plus the minute within it, so 09:05 adds
    // 545.
    rule.start = core::minuteOf(edit.day) + edit.minute;
    rule.rule = RepeatRuleOf(choice, edit.day);
    rule.text = edit.text;
    rule.beforeMinutes = beforeMinutes;
    // The finished rule is the last thing checked. All refusals come before the lock is taken, so
    // no other program is kept waiting while a message is open.
    if (const auto error = core::repeatRuleError(rule.rule))
        return refuse("The repeat cannot be kept: " + *error);

    // Held until the function returns, so that no other program that takes the lock can come
    // between erasing the edited entry and adding the series.
    const platform::SettingsLock lock = lockSettingsFor(dialog);
    const core::TDateTime now = platform::now();
    if (state.series) {
        // The excluded days as the dialog got them; replaceSeries adds the ones stored since.
        rule.excludedDays = state.series->rule.excludedDays;
        replaceSeries(state.Reg, state.series->id, rule, now);
        return true;
    }
    // Without an old name the dialog was opened to add something, so there is no entry to take
    // away.
    if (!edit.oldName) {
        AddRepeat(state.Reg, rule, now);
        return true;
    }
    // The edited entry becomes the series' first occurrence, or goes for it.
    EraseEntry(state.Reg, edit.oldDay, *edit.oldName);
    try {
        AddRepeat(state.Reg, rule, now);
    } catch (...) {
        // `edit` holds the new values already, so the entry is written back from what the dialog
        // was opened with. WriteEntry chooses the name itself, which may differ from the erased
        // one. The error then goes on to entryDialogProc, which shows it and leaves the dialog
        // open.
        const int minute = state.oldMinute;
        WriteEntry(state.Reg, edit.oldDay, core::encodeTime(minute / 60, minute % 60, 0), state.oldText);
        throw;
    }
    return true;
}

// The state comes with WM_INITDIALOG and stays in DWLP_USER for the later commands. The dialog
// ends with IDOK only after a save that went through; a refusal, a No to a question or an
// exception leaves it open with what the user typed.
INT_PTR CALLBACK entryDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        auto* state = reinterpret_cast<EntryDialog*>(lParam);
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        SetWindowTextA(dialog, state->caption);
        SYSTEMTIME date = systemTimeOf(state->edit.day);
        SendDlgItemMessageA(dialog, IDC_ENTRY_DATE, DTM_SETSYSTEMTIME, GDT_VALID,
                            reinterpret_cast<LPARAM>(&date));
        // The time as the names are written: 24 hours, to the minute.
        SendDlgItemMessageA(dialog, IDC_ENTRY_TIME, DTM_SETFORMATA, 0, reinterpret_cast<LPARAM>("HH':'mm"));
        SYSTEMTIME time = systemTimeOf(state->edit.day, state->edit.minute);
        SendDlgItemMessageA(dialog, IDC_ENTRY_TIME, DTM_SETSYSTEMTIME, GDT_VALID,
                            reinterpret_cast<LPARAM>(&time));
        SetDlgItemTextA(dialog, IDC_ENTRY_TEXT, state->edit.text.c_str());
        const RepeatChoice choice =
            state->series ? RepeatChoiceOf(state->series->rule.rule, state->edit.day) : RepeatChoice{};
        // After the date picker is set, because the monthly choices are worded from it. A single
        // entry starts with no repeat and 0 minutes before.
        fillRepeatControls(dialog, choice, state->edit.day,
                           state->series ? state->series->rule.beforeMinutes : 0);
        return TRUE;
    }
    if (message == WM_NOTIFY) {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        // Another date changes the day number and the weekday named in the monthly choices.
        if (header->idFrom == IDC_ENTRY_DATE && header->code == DTN_DATETIMECHANGE)
            showRepeatControls(dialog);
        return FALSE;
    }
    if (message != WM_COMMAND)
        return FALSE;
    const int id = LOWORD(wParam);
    if ((id == IDC_ENTRY_REPEAT && HIWORD(wParam) == CBN_SELCHANGE) ||
        ((id == IDC_ENTRY_END_NEVER || id == IDC_ENTRY_END_ON || id == IDC_ENTRY_END_AFTER) &&
         HIWORD(wParam) == BN_CLICKED)) {
        showRepeatControls(dialog);
        return TRUE;
    }
    if (id == IDCANCEL) {
        EndDialog(dialog, IDCANCEL);
        return TRUE;
    }
    if (id != IDOK)
        return FALSE;
    auto* state = reinterpret_cast<EntryDialog*>(GetWindowLongPtrA(dialog, DWLP_USER));
    try {
        // A copy, so that a refused attempt leaves the state as it was for the next press of OK.
        EntryEdit edit = state->edit;
        readDialog(dialog, edit);
        std::string refusal;
        const RepeatChoice choice =
            readRepeat(dialog, state->series ? state->series->rule.rule : std::string(), refusal);
        if (!refusal.empty()) {
            showMessage(dialog, refusal, MB_ICONSTOP);
            return TRUE;
        }
        bool saved = false;
        if (choice.kind == RepeatKind::none) {
            if (state->series) {
                showMessage(dialog,
                            "Choose how the series repeats. To end it, choose an end day, or delete the "
                            "whole series.",
                            MB_ICONSTOP);
                return TRUE;
            }
            // SaveEntry speaks to the user only through these three, so its messages belong to
            // this dialog while it knows no window itself. They stand in the order refuse, ask,
            // lock.
            const EntryPrompts prompts{
                [dialog](const std::string& text) { showMessage(dialog, text, MB_ICONSTOP); },
                [dialog](const std::string& question) { return askYesNo(dialog, question); },
                [dialog] { return lockSettingsFor(dialog); }};
            saved = SaveEntry(state->Reg, edit, prompts);
        } else {
            // Read only for a repeat, so what stands in the disabled field cannot stop the save of
            // a single entry.
            const auto before = wholeNumber(textOf(dialog, IDC_ENTRY_BEFORE), 0, kMostMinutesBefore);
            if (!before) {
                showMessage(dialog,
                            "\"Remind me\" takes 0 to " + std::to_string(kMostMinutesBefore) +
                                " minutes (a week) before each time.",
                            MB_ICONSTOP);
                return TRUE;
            }
            saved = saveRepeat(dialog, *state, edit, choice, static_cast<int>(*before));
        }
        if (saved) {
            // Only now does the state take the new values: runEntryDialog hands them on, and the
            // page shows the day they name.
            state->edit = edit;
            EndDialog(dialog, IDOK);
        }
    } catch (const std::exception& error) {
        showMessage(dialog, error.what(), MB_ICONSTOP);
    }
    return TRUE;
}

// Shows the entry dialog; true when it wrote the entry or the series, whose day `edit` then holds.
bool runEntryDialog(HWND owner, TRegistryEnhanced& Reg, EntryEdit& edit, const char* caption,
                    std::optional<StoredRepeat> series = std::nullopt, const std::string& oldText = {})
{
    // edit.minute is given a second time as oldMinute, before the user can change it. The call
    // below returns only once the dialog has ended, so the state can stay on this stack.
    EntryDialog state{Reg, edit, caption, std::move(series), oldText, edit.minute};
    const INT_PTR result = DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_ENTRY), owner,
                                           entryDialogProc, reinterpret_cast<LPARAM>(&state));
    // A dialog that could not be created gives -1 or 0, which counts as cancelled.
    if (result != IDOK)
        return false;
    edit = state.edit;
    return true;
}

// "This one or the whole series?": IDC_SERIES_ONE, IDC_SERIES_ALL or IDCANCEL.
INT_PTR CALLBACK seriesDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        // The control takes over the text here, so the pointer is needed during this message only.
        SetDlgItemTextA(dialog, IDC_SERIES_TEXT, reinterpret_cast<const char*>(lParam));
        return TRUE;
    }
    if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
        const int id = LOWORD(wParam);
        if (id == IDC_SERIES_ONE || id == IDC_SERIES_ALL || id == IDCANCEL) {
            EndDialog(dialog, id);
            return TRUE;
        }
    }
    return FALSE;
}

int askSeries(HWND owner, const std::string& question)
{
    return static_cast<int>(DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_SERIES), owner,
                                            seriesDialogProc, reinterpret_cast<LPARAM>(question.c_str())));
}

// Gives nullopt when the user cancels and also when the file dialog fails. It reads and writes no
// file itself.
std::optional<std::string> chooseCalendarFile(HWND owner, bool save)
{
    // Zeroed because the file dialog takes what it finds here as the name to start with.
    char path[MAX_PATH] = {};
    OPENFILENAMEA dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner;
    // Pairs of a label and a pattern, each ended by a zero byte. The list has to end with two of
    // them: the last one written here and the literal's own terminator.
    dialog.lpstrFilter = "Calendar files (*.ics)\0*.ics\0All files (*.*)\0*.*\0";
    dialog.lpstrFile = path;
    dialog.nMaxFile = sizeof path;
    dialog.lpstrDefExt = "ics";
    dialog.lpstrTitle = save ? "Export the entries to a calendar file" : "Import a calendar file";
    // An export needs an existing folder and asks before it replaces a file; an import takes only
    // a file that exists.
    dialog.Flags = OFN_EXPLORER | OFN_HIDEREADONLY |
                   (save ? OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST : OFN_FILEMUSTEXIST);
    if (!(save ? GetSaveFileNameA(&dialog) : GetOpenFileNameA(&dialog)))
        return std::nullopt;
    return std::string(path);
}

// The import's preview: what the plan adds, and the time of all-day events, which plans the file again.
struct PreviewDialog {
    std::string path;
    // Refers to the page's text and holds no copy, so the page may not change or clear it while
    // the dialog is open.
    const std::string& text;
    ICalImportPlan plan;
    // 09:00. The dialog plans again only when its picker shows another minute than this, so it has
    // to be the minute that the present plan was made with.
    int allDayMinute = 9 * 60;
};

// Limits only what the preview lists; the import writes the whole plan.
constexpr std::size_t kPreviewRows = 200;

// 1 gives "1 entry"; 0 and 2 give "0 entries" and "2 entries".
std::string plural(std::size_t n, const char* one, const char* many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Runs at the start and again after each new plan, so it clears the rows first. Series come before
// single entries, and both share the limit: of 150 series and 300 entries it lists all the series
// and the first 50 entries.
void showPreview(HWND dialog, const PreviewDialog& state)
{
    const ICalImportPlan& plan = state.plan;
    std::string summary = plural(plan.plan.entries.size(), "entry", "entries") + " and " +
                          plural(plan.plan.repeats.size(), "series", "series") + " will be added from " +
                          state.path + ".";
    if (plan.unfit > 0)
        summary += "\n" + plural(static_cast<std::size_t>(plan.unfit), "character does", "characters do") +
                   " not fit this computer's code page and will be written as ?.";
    const std::size_t all = plan.plan.entries.size() + plan.plan.repeats.size();
    if (all > kPreviewRows)
        summary += "\nThe first " + std::to_string(kPreviewRows) + " are listed.";
    SetDlgItemTextA(dialog, IDC_ICAL_SUMMARY, summary.c_str());
    HWND list = GetDlgItem(dialog, IDC_ICAL_ROWS);
    // Drawing stays off while the rows change, so the list is painted once; it has to be turned on
    // again at the end, or the list would never show them.
    SendMessageA(list, WM_SETREDRAW, FALSE, 0);
    SendMessageA(list, LVM_DELETEALLITEMS, 0, 0);
    // Goes on counting across both loops. When the series alone reach the limit, the second loop
    // ends at its first entry.
    std::size_t rows = 0;
    for (const core::ICalRepeat& r : plan.plan.repeats) {
        if (rows++ >= kPreviewRows)
            break;
        addListRow(list, {core::minuteText(r.rule.start), r.rule.text, r.rule.rule});
    }
    for (const core::ICalEntry& e : plan.plan.entries) {
        if (rows++ >= kPreviewRows)
            break;
        addListRow(list, {core::minuteText(e.when), e.text, ""});
    }
    SendMessageA(list, WM_SETREDRAW, TRUE, 0);
}

INT_PTR CALLBACK previewDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Null until WM_INITDIALOG has stored the pointer. Controls can send notifications before
    // that, hence the test of `state` under WM_NOTIFY.
    auto* state = reinterpret_cast<PreviewDialog*>(GetWindowLongPtrA(dialog, DWLP_USER));
    if (message == WM_INITDIALOG) {
        state = reinterpret_cast<PreviewDialog*>(lParam);
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        HWND list = GetDlgItem(dialog, IDC_ICAL_ROWS);
        ListView_SetExtendedListViewStyle(list, LVS_EX_FULLROWSELECT);
        RECT area{};
        GetClientRect(list, &area);
        // The scroll bar's width is taken off beforehand, so that a long list does not need a
        // horizontal bar as well.
        const int width = area.right - area.left - GetSystemMetrics(SM_CXVSCROLL);
        const char* titles[] = {"When", "Text", "Repeat"};
        // The last column takes what the whole-number divisions leave: a width of 333 gives 99,
        // 133 and 101.
        const int widths[] = {width * 3 / 10, width * 4 / 10, width - width * 3 / 10 - width * 4 / 10};
        for (int i = 0; i < 3; ++i) {
            LVCOLUMNA column{};
            column.mask = LVCF_TEXT | LVCF_WIDTH;
            column.cx = widths[i];
            column.pszText = const_cast<char*>(titles[i]);
            SendMessageA(list, LVM_INSERTCOLUMNA, i, reinterpret_cast<LPARAM>(&column));
        }
        SendDlgItemMessageA(dialog, IDC_ICAL_ALLDAY, DTM_SETFORMATA, 0, reinterpret_cast<LPARAM>("HH':'mm"));
        SYSTEMTIME time = systemTimeOf(platform::today(), state->allDayMinute);
        SendDlgItemMessageA(dialog, IDC_ICAL_ALLDAY, DTM_SETSYSTEMTIME, GDT_VALID,
                            reinterpret_cast<LPARAM>(&time));
        showPreview(dialog, *state);
        return TRUE;
    }
    if (message == WM_NOTIFY) {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (header->idFrom == IDC_ICAL_ALLDAY && header->code == DTN_DATETIMECHANGE && state) {
            // The file read in full on the worker; planned again it gives the same plan but for the time
            // of its all-day events.
            const SYSTEMTIME time = pickerTime(dialog, IDC_ICAL_ALLDAY);
            const int minute = time.wHour * 60 + time.wMinute;
            // A notification that brings the same minute again costs no new plan.
            if (minute != state->allDayMinute) {
                try {
                    // If the planning throws, neither assignment takes place, so the old plan and
                    // its minute stay together.
                    state->plan = PlanICalFile(state->text, minute);
                    state->allDayMinute = minute;
                } catch (const std::exception& error) {
                    showMessage(dialog, error.what(), MB_ICONSTOP);
                }
                showPreview(dialog, *state);
            }
        }
        return FALSE;
    }
    if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
        // Nothing is written by the dialog: after IDOK ImportPlanned writes the plan that the
        // state holds at the end.
        EndDialog(dialog, LOWORD(wParam));
        return TRUE;
    }
    return FALSE;
}

// The minute that has begun, with the seconds cut off: 09:05:59 gives 545.
int currentMinute()
{
    return static_cast<int>(core::millisecondOfDay(platform::now()) / 60000);
}

} // namespace

// A name stands alone only when it is exactly what slotName gives for its single minute. Any other
// one gets its readings in 24-hour form, so a name that fits the minutes 5 and 725 ends in "(00:05
// or 12:05)". No minutes at all means that the name could not be read as a time.
std::string EntryTimeLabel(const std::string& name, const std::vector<int>& minutes)
{
    if (minutes.empty())
        return name + " (not a time)";
    if (minutes.size() == 1 && core::slotName(core::encodeTime(minutes[0] / 60, minutes[0] % 60, 0)) == name)
        return name;
    std::string readings;
    for (int minute : minutes)
        readings += (readings.empty() ? "" : " or ") + minuteText(minute);
    return name + " (" + readings + ")";
}

// A Friday the 24th gives "on the fourth Friday" and a Friday the 31st "on the last Friday".
// RepeatRuleOf uses the same two helpers, so the words and the rule name the same day.
std::string MonthlyWeekdayText(core::TDateTime day)
{
    const int week = weekOfMonth(day);
    return std::string("on the ") + (week < 0 ? "last" : kWeekOrdinals[week - 1]) + " " +
           kWeekdayNames[weekdayIndex(day)];
}

// Writes the choice as an iCalendar recurrence rule. What the choice leaves open, such as the day
// of the month, comes from the start's day. RepeatChoiceOf reads these texts back, so a new form
// here needs its counterpart there, or it will show as "As stored".
std::string RepeatRuleOf(const RepeatChoice& choice, core::TDateTime startDay)
{
    std::string rule;
    switch (choice.kind) {
    case RepeatKind::none:
        return {};
    case RepeatKind::asStored:
        // Given back unchanged and with its own end, so nothing may be appended below.
        return choice.stored;
    case RepeatKind::daily:
        rule = "FREQ=DAILY";
        break;
    case RepeatKind::weekly: {
        rule = "FREQ=WEEKLY;BYDAY=";
        std::string days;
        for (int day = 0; day < 7; ++day)
            if ((choice.weekdays >> day) & 1u)
                days += (days.empty() ? "" : ",") + std::string(kWeekdayCodes[day]);
        // BYDAY may not be empty, so a choice without a weekday takes the start's own.
        rule += days.empty() ? kWeekdayCodes[weekdayIndex(startDay)] : days;
        break;
    }
    case RepeatKind::monthlyOnDay:
        rule = "FREQ=MONTHLY;BYMONTHDAY=" + std::to_string(core::decodeDate(startDay).day);
        break;
    case RepeatKind::monthlyOnWeekday:
        // A second Tuesday gives BYDAY=2TU and a fifth Friday BYDAY=-1FR, the last one of each
        // month.
        rule = "FREQ=MONTHLY;BYDAY=" + std::to_string(weekOfMonth(startDay)) +
               kWeekdayCodes[weekdayIndex(startDay)];
        break;
    case RepeatKind::yearly:
        rule = "FREQ=YEARLY";
        break;
    }
    if (choice.end == RepeatEnd::afterCount)
        rule += ";COUNT=" + std::to_string(choice.count);
    else if (choice.end == RepeatEnd::onDay) {
        // The whole last day: the rule's times are local, as the start's are.
        const core::DateParts d = core::decodeDate(choice.untilDay);
        char until[32];
        // Written without a Z at the end, which would make it a time in UTC. With a year of four
        // digits this takes 22 characters.
        std::snprintf(until, sizeof until, ";UNTIL=%04d%02d%02dT235959", d.year, d.month, d.day);
        rule += until;
    }
    return rule;
}

// Turns a rule into what the dialog can show. The parts it knows are checked and taken out, and
// what is left must be just what one frequency writes. In any other case the whole text is kept as
// stored, so that saving the dialog cannot drop a part that has no control.
RepeatChoice RepeatChoiceOf(const std::string& rule, core::TDateTime startDay)
{
    RepeatChoice asStored;
    asStored.kind = RepeatKind::asStored;
    asStored.stored = rule;
    std::map<std::string, std::string> parts = ruleParts(rule);
    RepeatChoice choice;
    // INTERVAL=1 and the WKST=MO below say only what the standard assumes without them, so they
    // can be left out. Other values have no control in the dialog.
    if (parts.count("INTERVAL") && parts["INTERVAL"] != "1")
        return asStored;
    if (parts.count("WKST") && parts["WKST"] != "MO")
        return asStored;
    if (parts.count("COUNT")) {
        const auto count = wholeNumber(parts["COUNT"], 1, kMostTimes);
        // A rule with both kinds of end, or with a count outside 1 to 9999, does not fit the three
        // end buttons.
        if (!count || parts.count("UNTIL"))
            return asStored;
        choice.end = RepeatEnd::afterCount;
        choice.count = static_cast<int>(*count);
    } else if (parts.count("UNTIL")) {
        const std::string& until = parts["UNTIL"];
        int year = 0, month = 0, day = 0;
        // The first eight characters are the date. A time after it has to start with T235959, as
        // the dialog means the whole last day: 20300131 and 20300131T235959 give the same end,
        // while 20300131T120000 stays as stored.
        if (until.size() < 8 || std::sscanf(until.c_str(), "%4d%2d%2d", &year, &month, &day) != 3)
            return asStored;
        const auto untilDay = core::tryEncodeDate(year, month, day);
        if (!untilDay || (until.size() > 8 && until.substr(8, 7) != "T235959"))
            return asStored;
        choice.end = RepeatEnd::onDay;
        choice.untilDay = *untilDay;
    }
    // What remains in the map now has to be explained by the frequency alone.
    for (const char* known : {"FREQ", "INTERVAL", "WKST", "COUNT", "UNTIL"})
        parts.erase(known);
    // Split again, because FREQ has just been taken out of `parts`.
    const std::string freq = ruleParts(rule)["FREQ"];
    const std::string byDay = parts.count("BYDAY") ? parts["BYDAY"] : "";
    const int startWeekday = weekdayIndex(startDay);
    if (freq == "DAILY" && parts.empty()) {
        choice.kind = RepeatKind::daily;
    } else if (freq == "WEEKLY" && parts.size() == (byDay.empty() ? 0u : 1u)) {
        choice.kind = RepeatKind::weekly;
        // A weekly rule without BYDAY repeats on the weekday of its start, so that box is checked.
        choice.weekdays = byDay.empty() ? 1u << startWeekday : 0;
        // "MO,TH" sets the bits 0 and 3, so weekdays becomes 1 + 8 = 9. A code that is not one of
        // the seven, such as one with a number, keeps the rule as stored.
        for (std::size_t at = 0; !byDay.empty() && at <= byDay.size();) {
            const std::size_t end = std::min(byDay.find(',', at), byDay.size());
            const std::string code = byDay.substr(at, end - at);
            const auto found = std::find_if(std::begin(kWeekdayCodes), std::end(kWeekdayCodes),
                                            [&](const char* c) { return code == c; });
            if (found == std::end(kWeekdayCodes))
                return asStored;
            choice.weekdays |= 1u << (found - std::begin(kWeekdayCodes));
            at = end + 1;
        }
    } else if (freq == "MONTHLY" &&
               (parts.empty() || (parts.size() == 1 && parts.count("BYMONTHDAY") &&
                                  parts["BYMONTHDAY"] == std::to_string(core::decodeDate(startDay).day)))) {
        // Reached only without BYMONTHDAY or with the start's own day in it. The dialog takes the
        // day from the date picker, so another day would be lost on saving.
        choice.kind = RepeatKind::monthlyOnDay;
    } else if (freq == "MONTHLY" && parts.size() == 1 &&
               byDay == std::to_string(weekOfMonth(startDay)) + kWeekdayCodes[startWeekday]) {
        // Reached only for the exact text that RepeatRuleOf would write for this start, such as
        // 2TU for a second Tuesday.
        choice.kind = RepeatKind::monthlyOnWeekday;
    } else if (freq == "YEARLY" && parts.empty()) {
        choice.kind = RepeatKind::yearly;
    } else {
        return asStored;
    }
    return choice;
}

// An entry is matched to a series by its text and time alone. With 10 minutes before, an entry at
// 08:50 is compared with the occurrences from 00:10 to 09:00 of that day, those whose reminder
// lies between midnight and 08:50.
std::optional<SeriesEntry> SeriesOfEntry(const std::vector<StoredRepeat>& repeats, core::TDateTime day,
                                         const StoredEntry& entry)
{
    // A value that is no text, or a name that is no time, has nothing to compare.
    if (!entry.isText || entry.minutes.empty())
        return std::nullopt;
    const core::Minute dayStart = core::minuteOf(day);
    const core::Minute entryMinute = dayStart + entry.minutes.front();
    std::optional<SeriesEntry> best;
    // Means something only once `best` is set. Of two equal reminders the one found first stays,
    // so the order of `repeats` decides.
    core::Minute bestReminder = 0;
    for (const StoredRepeat& repeat : repeats) {
        // A negative number of minutes counts as 0, so a reminder never comes after its event.
        const int before = std::max(repeat.rule.beforeMinutes, 0);
        // The occurrences whose reminder falls on this day, up to the entry's minute.
        for (core::Minute occurrence :
             core::repeatOccurrences(repeat.rule, dayStart + before, entryMinute + before)) {
            const core::Minute reminder = occurrence - before;
            if (core::repeatEntryText(repeat.rule, occurrence) != entry.text)
                continue;
            // The nearest one: the fill moves an occurrence only as far as the next free minute.
            if (!best || reminder > bestReminder) {
                best = SeriesEntry{repeat, occurrence};
                bestReminder = reminder;
            }
        }
    }
    return best;
}

// Picks by the day of the reminder, which can be the day before the event.
std::vector<SeriesEntry> ComingOccurrences(const std::vector<StoredRepeat>& repeats, core::TDateTime day,
                                           core::Minute now)
{
    std::vector<SeriesEntry> coming;
    const core::Minute dayStart = core::minuteOf(day);
    for (const StoredRepeat& repeat : repeats) {
        const int before = std::max(repeat.rule.beforeMinutes, 0);
        // The latest of three limits: the start of the day, the present minute, and the minute
        // after those that the series has already been written for, which would otherwise show
        // twice. These are times of events, so the minutes before are added to the first two. On a
        // later day, 60 minutes before makes the range run from 01:00 to 00:59 of the next day.
        const core::Minute from = std::max({dayStart + before, now + before, repeat.rule.writtenThrough + 1});
        for (core::Minute occurrence : core::repeatOccurrences(repeat.rule, from, dayStart + 1439 + before))
            coming.push_back({repeat, occurrence});
    }
    // By the minute of the reminder and not of the event, since ShowDay merges the result with the
    // entries by that minute. Equal minutes keep the order of the series.
    std::stable_sort(coming.begin(), coming.end(), [](const SeriesEntry& a, const SeriesEntry& b) {
        return a.occurrence - a.repeat.rule.beforeMinutes < b.occurrence - b.repeat.rule.beforeMinutes;
    });
    return coming;
}

// Checks and asks first, and only then locks and writes, so no question is open while the lock is
// held. A refusal or a No gives false with nothing changed; a failure to lock or to write is an
// exception.
bool SaveEntry(TRegistryEnhanced& Reg, const EntryEdit& edit, const EntryPrompts& prompts)
{
    if (edit.text.find_first_not_of(" \t") == std::string::npos) {
        prompts.refuse("The entry has no text. Type what the reminder is to say.");
        return false;
    }
    if (edit.day == 0 || !isEntryYear(core::decodeDate(edit.day).year)) {
        prompts.refuse(
            "Calendar keeps entries only for days from 1980 to 2099. Choose a day in those years.");
        return false;
    }
    const core::TDateTime now = platform::now();
    // An earlier day has passed as a whole; only for today does the minute matter.
    const bool passed = edit.day < core::dateOf(now) ||
                        (edit.day == core::dateOf(now) && core::slotHasPassed({edit.minute}, now));
    if (passed && !prompts.ask("The time " + entryPlace(edit.day, edit.minute) +
                               " has passed already: calendar will not remind you of it.\n\nWrite the entry "
                               "anyway?"))
        return false;

    // Entries of that day at the same minute, under this system's name or one that an older writer chose.
    std::vector<std::string> replaced;
    // The text of the first of them, which stands in the question for all that are replaced.
    std::string replacedText;
    for (const StoredEntry& stored : ReadDayEntries(Reg, edit.day, platform::userSlotFormat())) {
        // The entry that is edited does not clash with itself. It is dealt with after the write.
        const bool isEdited = edit.oldName && edit.oldDay == edit.day && *edit.oldName == stored.name;
        if (isEdited ||
            std::find(stored.minutes.begin(), stored.minutes.end(), edit.minute) == stored.minutes.end())
            continue;
        if (replaced.empty())
            replacedText = stored.text;
        replaced.push_back(stored.name);
    }
    if (!replaced.empty() && !prompts.ask("There is an entry at " + entryPlace(edit.day, edit.minute) +
                                          " already:\n\n\"" + replacedText + "\"\n\nReplace it?"))
        return false;

    // Without a lock prompt the lock is taken directly, with the fixed patience. Either way a lock
    // that was not gained tests false, and the save ends before anything is written.
    const platform::SettingsLock lock =
        prompts.lock ? prompts.lock() : platform::SettingsLock::take(platform::kSettingsLockPatienceMs);
    if (!lock)
        throw std::runtime_error("Another program is changing the settings. The entry was not saved.");
    // Written before the old entries are erased, so that a failed write leaves them in place.
    const std::string name =
        WriteEntry(Reg, edit.day, core::encodeTime(edit.minute / 60, edit.minute % 60, 0), edit.text);
    // With the same day and name the write has just replaced the old value, and erasing it would
    // take the new entry away.
    if (edit.oldName && (edit.oldDay != edit.day || *edit.oldName != name))
        EraseEntry(Reg, edit.oldDay, *edit.oldName);
    // One under the same name is overwritten already; those under other names for that minute
    // still have to go.
    for (const std::string& old : replaced)
        if (old != name)
            EraseEntry(Reg, edit.day, old);
    return true;
}

// Depends on its three arguments alone. There is nothing to warn of without entries to come, or
// when reminders are on and calendar runs; each of the three other pairs has its own text. An
// empty result also makes ShowReminderState hide the button.
std::string ReminderProblem(bool hasComingEntries, bool remindersOn, bool calendarRunning)
{
    if (!hasComingEntries || (remindersOn && calendarRunning))
        return {};
    if (!remindersOn && !calendarRunning)
        return "Reminders are off, so calendar does not remind you of these entries: it starts only to draw "
               "the desktop, and ends.\n\nThe button below turns reminders on (as \"Keep running in the "
               "tray\" does) and starts calendar.";
    if (!remindersOn)
        return "Calendar runs now, but reminders are off: once it ends, calendar does not remind you of "
               "these entries any more.\n\nThe button below turns reminders on.";
    return "Reminders are on, but calendar is not running, so nothing reminds you of these entries until "
           "it starts (Velmar starts it at the next logon).\n\nThe button below starts it now.";
}

// The words for the status line when ReminderProblem has none, so that the line always says
// something.
std::string ReminderAllWell(bool hasComingEntries)
{
    return hasComingEntries
               ? "Calendar runs with reminders on: it reminds you of each entry to come at its minute."
               : "There is no entry to come.";
}

// EnumWindows also returns FALSE when the callback ends the walk early, so the flag and not the
// return value is the answer. Hidden top-level windows are found as well.
bool CalendarRunning()
{
    bool found = false;
    EnumWindows(findCalendar, reinterpret_cast<LPARAM>(&found));
    return found;
}

// The folder and the two file choosers are members with working defaults, so that a caller can put
// others in their place. Both defaults use the page's parent as the owner of the file dialog.
RemindersPage::RemindersPage()
    : calendarFolder(platform::programFolder()),
      chooseImportFile([](HWND page) { return chooseCalendarFile(GetParent(page), false); }),
      chooseExportFile([](HWND page) { return chooseCalendarFile(GetParent(page), true); }),
      m_importJob(*this, std::chrono::milliseconds(0))
{
    // After the file has been read and planned, the import goes on with its preview in
    // ImportPlanned.
    m_importJob.finished = [this](HWND page) { ImportPlanned(page); };
}

int RemindersPage::TemplateId() const
{
    return IDD_REMINDERS;
}

std::string RemindersPage::Title() const
{
    return "Reminders";
}

void RemindersPage::Load(HWND page)
{
    HWND month = GetDlgItem(page, IDC_REMINDERS_MONTH);
    // Only these years have day keys of their own; every other day shares one key.
    SYSTEMTIME range[2] = {systemTimeOf(core::encodeDate(core::kDosFirstYear, 1, 1)),
                           systemTimeOf(core::encodeDate(core::kDosLastYear, 12, 31))};
    SendMessageA(month, MCM_SETRANGE, GDTR_MIN | GDTR_MAX, reinterpret_cast<LPARAM>(range));
    // The room that a full month needs depends on the font, so the control is asked for it. The
    // resize keeps its place.
    RECT needed{};
    if (SendMessageA(month, MCM_GETMINREQRECT, 0, reinterpret_cast<LPARAM>(&needed)))
        SetWindowPos(month, nullptr, 0, 0, needed.right - needed.left, needed.bottom - needed.top,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);

    HWND list = GetDlgItem(page, IDC_REMINDERS_ENTRIES);
    ListView_SetExtendedListViewStyle(list, LVS_EX_FULLROWSELECT);
    // Set once for the list; entryListProc removes itself when the list is destroyed.
    SetWindowSubclass(list, entryListProc, 0, 0);
    RECT area{};
    GetClientRect(list, &area);
    LVCOLUMNA column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH;
    // Wide enough for a 12-hour name with both its readings ("12:05: (00:05 or 12:05)").
    column.cx = (area.right - area.left) / 3;
    column.pszText = const_cast<char*>("Time");
    SendMessageA(list, LVM_INSERTCOLUMNA, 0, reinterpret_cast<LPARAM>(&column));
    // On the right column.cx is still the first column's width, so this one gets the rest: of 300
    // the first has 100 and the second 200.
    column.cx = area.right - area.left - column.cx;
    column.pszText = const_cast<char*>("Text");
    SendMessageA(list, LVM_INSERTCOLUMNA, 1, reinterpret_cast<LPARAM>(&column));

    // After the calendar's range and the list's columns are set, as this selects a day and fills
    // the rows.
    Changed(page, platform::today());
    // Handle answers this timer and ends it at WM_DESTROY.
    SetTimer(page, kStateTimer, kStateInterval, nullptr);
}

bool RemindersPage::Apply(HWND)
{
    // Every entry is written when it is added, changed or deleted.
    return true;
}

INT_PTR RemindersPage::Handle(HWND page, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
        switch (LOWORD(wParam)) {
        case IDC_REMINDERS_ADD:
            AddClick(page);
            return TRUE;
        case IDC_REMINDERS_EDIT:
            EditClick(page);
            return TRUE;
        case IDC_REMINDERS_DELETE:
            DeleteClick(page);
            return TRUE;
        case IDC_REMINDERS_START:
            StartClick(page);
            return TRUE;
        case IDC_REMINDERS_IMPORT:
            ImportClick(page);
            return TRUE;
        case IDC_REMINDERS_EXPORT:
            ExportClick(page);
            return TRUE;
        }
        return FALSE;
    }
    // The import job sees each message that is no button click before the page does; what it takes
    // as its own ends here.
    if (m_importJob.handle(page, message))
        return TRUE;
    if (message == WM_TIMER && wParam == kStateTimer) {
        ShowReminderState(page);
        return TRUE;
    }
    if (message == WM_DESTROY) {
        KillTimer(page, kStateTimer);
        return FALSE;
    }
    if (message != WM_NOTIFY)
        return FALSE;
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    if (header->idFrom == IDC_REMINDERS_MONTH) {
        if (header->code == kMonthGetDayState)
            FillDayState(*reinterpret_cast<NMDAYSTATE*>(lParam));
        else if (header->code == MCN_SELCHANGE)
            ShowDay(page, dayOf(reinterpret_cast<NMSELCHANGE*>(lParam)->stSelStart));
    } else if (header->idFrom == IDC_REMINDERS_ENTRIES) {
        // Also comes when a row loses its selection, which disables the buttons again.
        if (header->code == LVN_ITEMCHANGED)
            UpdateButtons(page);
        else if ((header->code == NM_DBLCLK || header->code == NM_RETURN) && SelectedIndex(page) >= 0)
            EditClick(page);
        else if (header->code == LVN_KEYDOWN && reinterpret_cast<NMLVKEYDOWN*>(lParam)->wVKey == VK_DELETE &&
                 SelectedIndex(page) >= 0)
            DeleteClick(page);
    }
    return FALSE;
}

// Loads what the bold days, the series marks and the status are worked out from. ShowDay and
// FillDayState use these members without reading the registry for them again, so this has to run
// after each change.
void RemindersPage::ReadDays()
{
    m_repeats = ReadRepeats();
    m_daysWithEntries.clear();
    // 0 lies before any day that calendar keeps, so without entries nothing counts as still to
    // come.
    m_lastEntryDay = 0;
    for (core::TDateTime day : EntryDaysWithValues(Reg)) {
        m_daysWithEntries.insert(core::entryKeyNumber(day));
        m_lastEntryDay = std::max(m_lastEntryDay, day);
    }
}

void RemindersPage::ShowDay(HWND page, core::TDateTime day)
{
    m_day = day;
    m_entries = ReadDayEntries(Reg, day, platform::userSlotFormat());
    // Kept in step with m_entries: the same index gives the series of that entry, or nullopt.
    // EditClick and DeleteClick rely on it.
    m_series.clear();
    for (const StoredEntry& entry : m_entries)
        m_series.push_back(SeriesOfEntry(m_repeats, day, entry));
    m_coming = ComingOccurrences(m_repeats, day, core::minuteStarted(platform::now()));
    // The rows by time: the entries (ordered by their first minute, names that are no time last), and
    // among them the occurrences to come, each before the first entry that is later.
    std::vector<std::size_t> order;
    // `order` gets one number for each row: below m_entries.size() it is an entry, from there on a
    // place in m_coming. With 3 entries, 4 stands for m_coming[1].
    std::size_t nextComing = 0;
    const auto comingMinute = [&](std::size_t j) {
        const SeriesEntry& c = m_coming[j];
        // The minute of the reminder within the shown day. An event at 00:30 on the next day with
        // 60 minutes before gives 1470 - 60 = 1410, which is 23:30.
        return static_cast<int>(c.occurrence - c.repeat.rule.beforeMinutes - core::minuteOf(day));
    };
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        // 1440 lies behind every minute of the day, so an entry whose name is no time comes after
        // all the occurrences.
        const int minute = m_entries[i].minutes.empty() ? 1440 : m_entries[i].minutes.front();
        while (nextComing < m_coming.size() && comingMinute(nextComing) < minute)
            order.push_back(m_entries.size() + nextComing++);
        order.push_back(i);
    }
    while (nextComing < m_coming.size())
        order.push_back(m_entries.size() + nextComing++);

    HWND list = GetDlgItem(page, IDC_REMINDERS_ENTRIES);
    SendMessageA(list, LVM_DELETEALLITEMS, 0, 0);
    for (std::size_t at = 0; at < order.size(); ++at) {
        const std::size_t i = order[at];
        std::string time;
        std::string text;
        if (i < m_entries.size()) {
            const StoredEntry& entry = m_entries[i];
            time = EntryTimeLabel(entry.name, entry.minutes);
            text = entry.isText ? entry.text : "(not a text)";
            if (m_series[i])
                text = kSeriesMark + text;
        } else {
            const int minute = comingMinute(i - m_entries.size());
            const SeriesEntry& c = m_coming[i - m_entries.size()];
            time = minuteText(minute);
            text = kSeriesMark + core::repeatEntryText(c.repeat.rule, c.occurrence);
        }
        LVITEMA item{};
        item.mask = LVIF_TEXT | LVIF_PARAM;
        item.iItem = static_cast<int>(at);
        item.pszText = time.data();
        // The row's position does not tell what it shows, so the number goes with it;
        // SelectedIndex reads it back.
        item.lParam = static_cast<LPARAM>(i);
        const int row =
            static_cast<int>(SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)));
        item.mask = LVIF_TEXT;
        item.iItem = row;
        item.iSubItem = 1;
        item.pszText = text.data();
        SendMessageA(list, LVM_SETITEMTEXTA, row, reinterpret_cast<LPARAM>(&item));
    }
    const std::string label = "E&ntries of " + platform::dateText(day) + ":";
    SetDlgItemTextA(page, IDC_REMINDERS_ENTRIES_LABEL, label.c_str());
    // After the rows, since their number decides whether a scroll bar narrows the list.
    FitTextColumn(page);
    // The rows are new and none is selected, so this disables Edit and Delete and clears the text
    // below the list.
    UpdateButtons(page);
}

void RemindersPage::FitTextColumn(HWND page)
{
    // The text takes the rest of the list's width, which a vertical scroll bar narrows: no strip of an
    // empty third column on the right, and no horizontal scroll bar.
    HWND list = GetDlgItem(page, IDC_REMINDERS_ENTRIES);
    RECT area{};
    GetClientRect(list, &area);
    const int timeWidth = static_cast<int>(SendMessageA(list, LVM_GETCOLUMNWIDTH, 0, 0));
    // A time column wider than the list would leave a negative width, so the text column stops at
    // 0.
    SendMessageA(list, LVM_SETCOLUMNWIDTH, 1,
                 MAKELPARAM(std::max<LONG>(area.right - area.left - timeWidth, 0), 0));
}

void RemindersPage::ShowReminderState(HWND page)
{
    const bool on = remindersOn();
    const bool running = CalendarRunning();
    // Counted by whole days: an entry of today counts as still to come until midnight, even after
    // its minute.
    const std::string problem = ReminderProblem(m_lastEntryDay >= platform::today(), on, running);
    HWND button = GetDlgItem(page, IDC_REMINDERS_START);
    // The button's own flag: while the page is created, no control of it is visible yet.
    const bool buttonShown = (GetWindowLongA(button, GWL_STYLE) & WS_VISIBLE) != 0;
    const bool coming = m_lastEntryDay >= platform::today();
    const std::string words = problem.empty() ? ReminderAllWell(coming) : problem;
    // The button should be visible exactly when there is a problem. If that holds and the words
    // are the same, nothing is touched, so the timer's call each second does not redraw the
    // controls.
    if (words == m_reminderProblem && problem.empty() != buttonShown)
        return;
    m_reminderProblem = words;
    SetDlgItemTextA(page, IDC_REMINDERS_STATUS, words.c_str());
    // A hidden control cannot keep the focus, so it goes to the list before the button disappears.
    if (problem.empty() && GetFocus() == button)
        SetFocus(GetDlgItem(page, IDC_REMINDERS_ENTRIES));
    ShowWindow(button, problem.empty() ? SW_HIDE : SW_SHOW);
}

void RemindersPage::StartClick(HWND page)
{
    if (!remindersOn()) {
        // Written at once and not on Apply, and before calendar is started, so that it finds
        // reminders on. Other pages of the sheet show the same flag, which is why the new state is
        // passed on to them.
        KeyWriter(kCalendarKey).flag(valueName::kPopUP, true);
        shareFlag(page, valueName::kPopUP, true);
    }
    if (!CalendarRunning()) {
        // Without the whole path of this program's folder nothing is started: a cut path could name
        // another program.
        const std::string program = calendarFolder + kCalendarProgram;
        const bool started = !calendarFolder.empty() && platform::startProgram(program, {}, SW_HIDE);
        if (!started) {
            // The system's error is read directly after the failed start, as a later call could
            // replace it. With an empty folder nothing was tried, so there is no such error to
            // show.
            const std::string why = calendarFolder.empty()
                                        ? std::string("The folder of this program could not be read.")
                                        : platform::systemErrorText(GetLastError());
            showMessage(page,
                        "Reminders are on, but calendar could not be started from \"" + program + "\":\n\n" +
                            why + "\n\nVelmar starts it at the next logon.",
                        MB_ICONSTOP);
        }
    }
    // If calendar's window is not there yet, a later call by the timer puts the status right.
    ShowReminderState(page);
}

// Fills one mask for each month asked for, with day 1 in bit 0. It answers the calendar's own
// request and is also called by ShowDayState, which builds such a request itself.
void RemindersPage::FillDayState(NMDAYSTATE& request)
{
    // A negative count becomes 0, and the bits of the last request are cleared.
    m_dayState.assign(static_cast<std::size_t>(std::max(request.cDayState, 0)), 0);
    const int firstYear = request.stStart.wYear;
    const int firstMonth = request.stStart.wMonth;
    int year = firstYear;
    int month = firstMonth;
    for (MONTHDAYSTATE& state : m_dayState) {
        // The year is tested first because days outside calendar's years share one key, so a
        // single entry there would make all of them bold.
        for (int day = 1; day <= core::daysInMonth(year, month); ++day)
            if (isEntryYear(year) && m_daysWithEntries.count(core::entryKeyNumber(year, month, day)))
                state |= 1u << (day - 1);
        if (++month > 12) {
            month = 1;
            ++year;
        }
    }
    // The series' occurrences from today on that are not yet written as entries: the day of each event.
    // The written ones show as the entries that are left of them, as the store holds them (one deleted
    // by hand leaves its day plain).
    if (!m_dayState.empty()) {
        const auto first = core::tryEncodeDate(firstYear, firstMonth, 1);
        // After the loop year and month stand one month behind the last mask, so the range ends
        // one minute before this day begins.
        const auto last = core::tryEncodeDate(year, month, 1);
        if (first && last) {
            const core::Minute from = std::max(core::minuteOf(*first), core::minuteOf(platform::today()));
            const core::Minute through = core::minuteOf(*last) - 1;
            for (const StoredRepeat& repeat : m_repeats)
                for (core::Minute occurrence : core::repeatOccurrences(
                         repeat.rule, std::max(from, repeat.rule.writtenThrough + 1), through)) {
                    const core::DateParts d = core::decodeDate(core::fromMinute(occurrence));
                    // The number of months since the first mask. With November first, an event in
                    // January of the next year gives 12 + 1 - 11 = 2, the third mask.
                    const int index = (d.year - firstYear) * 12 + d.month - firstMonth;
                    if (index >= 0 && index < static_cast<int>(m_dayState.size()))
                        m_dayState[static_cast<std::size_t>(index)] |= 1u << (d.day - 1);
                }
        }
    }
    // The calendar reads the masks through this pointer after the handler has returned, so they
    // are kept in the page and not on the stack.
    request.prgDayState = m_dayState.data();
}

// Sets the bold days after a change to the entries, when the calendar has no reason to ask for
// them itself.
void RemindersPage::ShowDayState(HWND page)
{
    HWND month = GetDlgItem(page, IDC_REMINDERS_MONTH);
    SYSTEMTIME range[2]{};
    // GMR_DAYSTATE also counts the months shown only in part before and after the full ones.
    // MCM_SETDAYSTATE needs exactly this many masks, beginning with the month of range[0].
    const int months = static_cast<int>(
        SendMessageA(month, MCM_GETMONTHRANGE, GMR_DAYSTATE, reinterpret_cast<LPARAM>(range)));
    if (months <= 0)
        return;
    NMDAYSTATE request{};
    request.stStart = range[0];
    request.cDayState = months;
    FillDayState(request);
    SendMessageA(month, MCM_SETDAYSTATE, static_cast<WPARAM>(months),
                 reinterpret_cast<LPARAM>(m_dayState.data()));
}

void RemindersPage::UpdateButtons(HWND page)
{
    // At most one of the two is set, since a row's number stands either for an entry or for an
    // occurrence to come.
    const StoredEntry* chosen = SelectedEntry(page);
    const SeriesEntry* coming = SelectedComing(page);
    EnableWindow(GetDlgItem(page, IDC_REMINDERS_EDIT), chosen != nullptr || coming != nullptr);
    EnableWindow(GetDlgItem(page, IDC_REMINDERS_DELETE), chosen != nullptr || coming != nullptr);
    // The list's column cuts a long text; below the list the chosen entry's text stands whole.
    std::string whole = !chosen ? "" : chosen->isText ? chosen->text : "(not a text)";
    if (coming)
        whole = core::repeatEntryText(coming->repeat.rule, coming->occurrence) +
                "\n(One of a series: it becomes an entry " + std::to_string(core::kRepeatHorizonDays) +
                " days ahead.)";
    SetDlgItemTextA(page, IDC_REMINDERS_WHOLE_TEXT, whole.c_str());
}

// Gives the number that ShowDay stored with the row and not the row's position, or -1 when nothing
// is chosen.
int RemindersPage::SelectedIndex(HWND page) const
{
    HWND list = GetDlgItem(page, IDC_REMINDERS_ENTRIES);
    const int row =
        static_cast<int>(SendMessageA(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
    if (row < 0)
        return -1;
    LVITEMA item{};
    item.mask = LVIF_PARAM;
    item.iItem = row;
    if (!SendMessageA(list, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item)))
        return -1;
    return static_cast<int>(item.lParam);
}

// The pointer leads into m_entries and holds only until ShowDay fills them again, which Changed
// causes.
const StoredEntry* RemindersPage::SelectedEntry(HWND page) const
{
    const int index = SelectedIndex(page);
    return index >= 0 && static_cast<std::size_t>(index) < m_entries.size() ? &m_entries[index] : nullptr;
}

// The counterpart of SelectedEntry for numbers from m_entries.size() on. Its pointer leads into
// m_coming and holds no longer than that one's.
const SeriesEntry* RemindersPage::SelectedComing(HWND page) const
{
    const int index = SelectedIndex(page);
    if (index < 0 || static_cast<std::size_t>(index) < m_entries.size())
        return nullptr;
    const std::size_t j = static_cast<std::size_t>(index) - m_entries.size();
    return j < m_coming.size() ? &m_coming[j] : nullptr;
}

void RemindersPage::AddClick(HWND page)
{
    // oldName stays unset, which both ways of saving take for a new entry.
    EntryEdit edit;
    edit.day = m_day;
    edit.minute = currentMinute();
    if (runEntryDialog(page, Reg, edit, "Add entry"))
        Changed(page, edit.day);
}

void RemindersPage::EditSeries(HWND page, const StoredRepeat& repeat)
{
    const core::RepeatRule& rule = repeat.rule;
    EntryEdit edit;
    // The dialog opens with the day the series starts on, which is seldom the day shown in the
    // list; that is why the page stays on m_day afterwards.
    edit.day = core::dateOf(core::fromMinute(rule.start));
    edit.minute = static_cast<int>(rule.start - core::minuteOf(edit.day));
    edit.text = rule.text;
    if (runEntryDialog(page, Reg, edit, "Edit series", repeat))
        Changed(page, m_day);
}

void RemindersPage::EditClick(HWND page)
{
    if (const SeriesEntry* coming = SelectedComing(page)) {
        // No entry of its own yet: an edit is the series'.
        const StoredRepeat repeat = coming->repeat;
        // Given as a copy, because Changed, called in there, fills m_coming again.
        EditSeries(page, repeat);
        return;
    }
    const StoredEntry* entry = SelectedEntry(page);
    if (!entry)
        return;
    // The distance from the first entry is the index, which is the same in m_series.
    const std::optional<SeriesEntry> series = m_series[static_cast<std::size_t>(entry - m_entries.data())];
    if (series) {
        const int answer = askSeries(GetParent(page), "\"" + entry->text + "\" at " + entry->name + " on " +
                                                          platform::dateText(m_day) +
                                                          " is one entry of a series.\n\nEdit only this "
                                                          "entry, or the whole series?");
        if (answer == IDCANCEL)
            return;
        if (answer == IDC_SERIES_ALL) {
            EditSeries(page, series->repeat);
            return;
        }
    }
    EntryEdit edit;
    edit.day = m_day;
    // An entry whose name is no time opens at 00:00.
    edit.minute = entry->minutes.empty() ? 0 : entry->minutes.front();
    edit.text = entry->text;
    // With the old name and day SaveEntry can erase the old value when the entry moves to another
    // minute or day.
    edit.oldName = entry->name;
    edit.oldDay = m_day;
    if (runEntryDialog(page, Reg, edit, "Edit entry", std::nullopt, entry->text))
        Changed(page, edit.day);
}

void RemindersPage::DeleteClick(HWND page)
{
    if (const SeriesEntry* coming = SelectedComing(page)) {
        const SeriesEntry chosen = *coming;
        const int answer = askSeries(
            GetParent(page), "\"" + core::repeatEntryText(chosen.repeat.rule, chosen.occurrence) + "\" on " +
                                 platform::dateText(m_day) +
                                 " is one of a series, not yet written as an entry.\n\nDelete only this one "
                                 "(the series leaves out the day), or the whole series with its entries to "
                                 "come?");
        if (answer == IDCANCEL)
            return;
        // Taken after the answer, so that no other program waits while the question is open.
        const platform::SettingsLock lock = lockSettingsFor(GetParent(page));
        if (answer == IDC_SERIES_ALL) {
            DeleteRepeat(Reg, chosen.repeat.id, platform::now());
        } else {
            core::RepeatRule rule = chosen.repeat.rule;
            // Takes off the minutes since midnight: 1440 * d + 545 becomes 1440 * d, so the day is
            // excluded by its first minute, whatever the time of the event.
            rule.excludedDays.insert(chosen.occurrence - chosen.occurrence % 1440);
            replaceSeries(Reg, chosen.repeat.id, rule, platform::now());
        }
        Changed(page, m_day);
        return;
    }
    const StoredEntry* entry = SelectedEntry(page);
    if (!entry)
        return;
    const std::optional<SeriesEntry> series = m_series[static_cast<std::size_t>(entry - m_entries.data())];
    if (series) {
        // The series' answer is the question: "this one" deletes the entry (the series never writes it
        // again), "the whole series" the rule and its entries to come.
        const int answer = askSeries(GetParent(page), "\"" + entry->text + "\" at " + entry->name + " on " +
                                                          platform::dateText(m_day) +
                                                          " is one entry of a series.\n\nDelete only this "
                                                          "entry, or the whole series with its entries to "
                                                          "come?");
        if (answer == IDCANCEL)
            return;
        const platform::SettingsLock lock = lockSettingsFor(GetParent(page));
        if (answer == IDC_SERIES_ALL)
            DeleteRepeat(Reg, series->repeat.id, platform::now());
        else
            EraseEntry(Reg, m_day, entry->name);
        // Only after the erasing: it fills m_entries again, and `entry` points into them.
        Changed(page, m_day);
        return;
    }
    const std::string question = "Delete the entry at " + EntryTimeLabel(entry->name, entry->minutes) +
                                 " on " + platform::dateText(m_day) + "?\n\n\"" + entry->text + "\"";
    if (!askYesNo(page, question))
        return;
    const platform::SettingsLock lock = lockSettingsFor(GetParent(page));
    EraseEntry(Reg, m_day, entry->name);
    Changed(page, m_day);
}

void RemindersPage::ImportClick(HWND page)
{
    // While the job runs, its worker writes to the members set below, so a second import may not
    // touch them.
    if (m_importJob.busy())
        return;
    const std::optional<std::string> path = chooseImportFile(page);
    if (!path)
        return;
    m_importPath = *path;
    // Emptied before the worker starts, so that ImportPlanned cannot take an earlier import's
    // result for this one.
    m_importText.clear();
    m_importPlan.reset();
    m_importError.clear();
    EnableWindow(GetDlgItem(page, IDC_REMINDERS_IMPORT), FALSE);
    // A large file takes a while to read and plan; the page answers meanwhile.
    m_importJob.start(page, [this](std::stop_token) {
        // Errors are turned into text on the worker and shown later by ImportPlanned. When either
        // step throws, no plan is set.
        try {
            m_importText = ReadICalFile(m_importPath);
            m_importPlan = PlanICalFile(m_importText);
        } catch (const ICalImportError& error) {
            m_importError = m_importPath + ":\n" + error.what() + "\n\nNothing was imported.";
        } catch (const std::exception& error) {
            m_importError = std::string(error.what()) + "\n\nNothing was imported.";
        }
    });
}

void RemindersPage::ImportPlanned(HWND page)
{
    EnableWindow(GetDlgItem(page, IDC_REMINDERS_IMPORT), TRUE);
    // Without a plan the import has failed, with or without words for it, and nothing has been
    // written.
    if (!m_importPlan) {
        showMessage(page,
                    m_importError.empty() ? "The file was not read. Nothing was imported." : m_importError,
                    MB_ICONSTOP);
        return;
    }
    // The plan moves into the dialog's state, but the text is only referred to, so m_importText is
    // cleared after the dialog has closed and not before.
    PreviewDialog preview{m_importPath, m_importText, std::move(*m_importPlan)};
    // An optional still holds a value after a move from it, so it is emptied here.
    m_importPlan.reset();
    const INT_PTR answer =
        DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_ICAL_PREVIEW), GetParent(page),
                        previewDialogProc, reinterpret_cast<LPARAM>(&preview));
    m_importText.clear();
    if (answer != IDOK)
        return;
    ICalImportResult written;
    {
        // The block ends the lock before the page is refreshed and before the closing message
        // waits for the user.
        const platform::SettingsLock lock = lockSettingsFor(GetParent(page));
        written = WriteICalPlan(Reg, preview.plan, false, platform::now());
    }
    Changed(page, m_day);
    std::string said = "Imported " + plural(static_cast<std::size_t>(written.entries), "entry", "entries") +
                       " and " + plural(static_cast<std::size_t>(written.repeats), "series", "series") + ".";
    // The entries of the plan that were not written were there already: a plan of 10 with 7
    // written gives 3.
    const std::size_t already = preview.plan.plan.entries.size() - static_cast<std::size_t>(written.entries);
    if (already > 0)
        said += " " + plural(already, "entry was", "entries were") + " there already.";
    if (preview.plan.unfit > 0)
        said += "\n\n" + plural(static_cast<std::size_t>(preview.plan.unfit), "character", "characters") +
                " did not fit this computer's code page and were written as ?.";
    showMessage(page, said, MB_ICONINFORMATION);
}

void RemindersPage::ExportClick(HWND page)
{
    const std::optional<std::string> path = chooseExportFile(page);
    if (!path)
        return;
    try {
        // The whole text is built before the file is touched, so an error while the entries are
        // read leaves an existing file as it was.
        const ICalExportFile file = BuildICalExport(Reg);
        SaveICalFile(*path, file.text);
        showMessage(page,
                    "Exported " + plural(static_cast<std::size_t>(file.entries), "entry", "entries") +
                        " and " + plural(static_cast<std::size_t>(file.repeats), "series", "series") +
                        " to " + *path + ".",
                    MB_ICONINFORMATION);
    } catch (const std::exception& error) {
        showMessage(page, std::string(error.what()) + "\n\nNothing was exported.", MB_ICONSTOP);
    }
}

// `day` is the day to show afterwards; when an edit has moved an entry, that is its new day.
void RemindersPage::Changed(HWND page, core::TDateTime day)
{
    ReadDays();
    SYSTEMTIME selected = systemTimeOf(day);
    HWND month = GetDlgItem(page, IDC_REMINDERS_MONTH);
    // Before the bold days are set, because selecting a day in another month changes the months
    // that the masks are for.
    SendMessageA(month, MCM_SETCURSEL, 0, reinterpret_cast<LPARAM>(&selected));
    ShowDayState(page);
    ShowDay(page, day);
    ShowReminderState(page);
}

} // namespace config

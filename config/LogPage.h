#pragma once

#include "config/ConfigPage.h"

#include <string>
#include <vector>

namespace config {

// The "Activity log" page: the log that Velmar writes at every logon, one line per event, shown as it
// stands, oldest first and scrolled to the newest. Clear empties it through the log's own code, which
// keeps the attributes Velmar gives it. The page writes no settings, so Apply has nothing to do.
class LogPage : public Page {
public:
    int TemplateId() const override;
    std::string Title() const override;
    void Load(HWND page) override;
    bool Apply(HWND page) override;
    INT_PTR Handle(HWND page, UINT message, WPARAM wParam, LPARAM lParam) override;

    // Reads the log again and shows it.
    void Refresh(HWND page);
    // Clear without the question that the button asks first. False when the log could not be
    // emptied; the page then says why.
    bool Clear(HWND page);

    const std::vector<std::string>& Lines() const { return m_lines; }

private:
    std::vector<std::string> m_lines;
};

} // namespace config
